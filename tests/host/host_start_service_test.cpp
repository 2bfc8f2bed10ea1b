// The start service that launches applications for the host: a launched application runs in a session of
// its own with the signals as a program expects them, the service leaves no ended application behind, a
// service that ended is started again, and without a service the host launches by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "catalogue/StartService.h"
#include "support/TempDir.h"

namespace {

class StartServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // The application writes its process id and its session id, from /proc/<pid>/stat, and the mask of the
    // signals it was started ignoring.
    const std::string script = dir_.file("app.sh");
    std::ofstream(script) << "#!/bin/sh\nignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)\n"
                          << "set -- $(cat /proc/$$/stat)\necho \"$1 $6 $ignored\" > " << dir_.file("ran.tmp")
                          << "\nmv " << dir_.file("ran.tmp") << " " << dir_.file("ran") << "\n";
    ::chmod(script.c_str(), 0755);
    std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Writer\nExec=" << script << "\n";
  }

  std::string entry() const { return dir_.file("writer.desktop"); }

  // What the application wrote, once it has run (empty after two seconds).
  std::string ran() {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(dir_.file("ran"));
      std::string line;
      if (std::getline(in, line)) {
        std::filesystem::remove(dir_.file("ran"));
        return line;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  lj::test::TempDir dir_;
};

TEST_F(StartServiceTest, TheApplicationRunsInASessionOfItsOwn) {
  host::StartService service(LJ_START_PROGRAM);
  std::string error;
  ASSERT_TRUE(service.start(entry(), &error)) << error;
  EXPECT_GT(service.serviceForTesting(), 0);
  std::istringstream ids(ran());
  long pid = 0, session = 0;
  ASSERT_TRUE(ids >> pid >> session);
  EXPECT_EQ(session, pid);
  EXPECT_NE(session, ::getsid(0));
  std::string ignored;
  ASSERT_TRUE(ids >> ignored);
  EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGCHLD - 1)), 0u)
      << "the application must be able to wait for its own children";
}

TEST_F(StartServiceTest, EndedApplicationsAreNotLeftWaitingOnTheService) {
  host::StartService service(LJ_START_PROGRAM);
  std::string error;
  for (int launch = 0; launch < 3; ++launch) {
    ASSERT_TRUE(service.start(entry(), &error)) << error;
    ASSERT_FALSE(ran().empty());
  }
  // Each application ends right after it wrote; none may stay behind as the service's zombie.
  const pid_t parent = service.serviceForTesting();
  ASSERT_GT(parent, 0);
  int zombies = 0;
  for (int wait = 0; wait < 100; ++wait) {
    zombies = 0;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(process.path() / "stat");
      std::string line;
      if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
      std::istringstream after(line.substr(line.rfind(')') + 1));
      char state = 0;
      long ppid = 0;
      if (after >> state >> ppid && ppid == parent) zombies += state == 'Z';
    }
    if (zombies == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(zombies, 0);
}

TEST_F(StartServiceTest, AServiceThatEndedIsStartedAgainAndTheLaunchHappensOnce) {
  host::StartService service(LJ_START_PROGRAM);
  std::string error;
  ASSERT_TRUE(service.start(entry(), &error)) << error;
  ASSERT_FALSE(ran().empty());
  const pid_t first = service.serviceForTesting();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(service.start(entry(), &error)) << error;
  EXPECT_FALSE(ran().empty());
  EXPECT_NE(service.serviceForTesting(), first);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("ran"))) << "launched twice";
}

TEST_F(StartServiceTest, WithoutItsServiceTheHostLaunchesByItself) {
  host::StartService service(dir_.file("no-such-service"));
  std::string error;
  ASSERT_TRUE(service.start(entry(), &error)) << error;
  EXPECT_EQ(service.serviceForTesting(), 0);
  EXPECT_FALSE(ran().empty());
}

TEST_F(StartServiceTest, AnEntryThatCannotBeLaunchedIsReportedWithItsPath) {
  host::StartService service(LJ_START_PROGRAM);
  std::filesystem::remove(entry());
  std::string error;
  EXPECT_FALSE(service.start(entry(), &error));
  EXPECT_NE(error.find(entry()), std::string::npos) << error;
  EXPECT_GT(service.serviceForTesting(), 0) << "a refusal is the service's answer, not its end";
}

}  // namespace
