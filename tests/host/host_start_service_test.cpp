// The start service that launches applications for the host: a launched application runs in a session of
// its own with the signals as a program expects them, the service leaves no ended application behind, a
// service that ended is started again, and without a service the host launches by itself. A service that ends
// or stops before it has taken a request fails over to the host, which starts the application once and never
// waits on the service for more than a frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "launch/StartService.h"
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

  // Starts the entry and waits for the outcome: true when it started, else false with the reason.
  bool launch(host::StartService& service, std::string* error) {
    switch (service.start(entry(), "writer", error)) {
      case host::StartService::Outcome::Started:
        return true;
      case host::StartService::Outcome::Failed:
        return false;
      case host::StartService::Outcome::Pending:
        break;
    }
    const auto failures = service.finished(host::StartService::kAnswerTimeout + std::chrono::seconds(1));
    if (failures.empty()) return true;
    *error = failures.front().error;
    return false;
  }

  // A program in place of the service, from a shell script's body.
  std::string fakeService(const std::string& body) {
    const std::string program = dir_.file("fake-service");
    std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
    ::chmod(program.c_str(), 0755);
    return program;
  }

  // How many times the application ran within `settle` (each run is taken away as it is counted).
  int runs(std::chrono::milliseconds settle = std::chrono::milliseconds(300)) {
    int count = 0;
    const auto until = std::chrono::steady_clock::now() + settle;
    while (std::chrono::steady_clock::now() < until) {
      if (std::filesystem::exists(dir_.file("ran"))) {
        std::filesystem::remove(dir_.file("ran"));
        ++count;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return count;
  }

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
  ASSERT_TRUE(launch(service, &error)) << error;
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
  for (int time = 0; time < 3; ++time) {
    ASSERT_TRUE(launch(service, &error)) << error;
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
  ASSERT_TRUE(launch(service, &error)) << error;
  ASSERT_FALSE(ran().empty());
  const pid_t first = service.serviceForTesting();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(launch(service, &error)) << error;
  EXPECT_FALSE(ran().empty());
  EXPECT_NE(service.serviceForTesting(), first);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("ran"))) << "launched twice";
}

TEST_F(StartServiceTest, AServiceThatEndsBeforeTakingTheRequestFailsOverAndTheApplicationStartsOnce) {
  // A service that cannot run at all (exit 127, as the shell says of a missing program).
  host::StartService service(fakeService("exit 127"));
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    std::string error;
    EXPECT_NE(service.start(entry(), "writer", &error), host::StartService::Outcome::Failed) << error;
    EXPECT_TRUE(service.finished(std::chrono::seconds(5)).empty());
    EXPECT_FALSE(service.pending());
    EXPECT_EQ(runs(), 1);
  }
}

TEST_F(StartServiceTest, AServiceThatTookTheRequestAndEndedIsReportedNotStartedAgain) {
  // Says it took the request (a frame of one byte, "T"), then ends without starting anything.
  host::StartService service(fakeService("printf '\\000\\000\\000\\001T' >&3; sleep 0.1"));
  std::string error;
  auto outcome = service.start(entry(), "writer", &error);
  std::vector<host::StartService::Failure> failures;
  if (outcome == host::StartService::Outcome::Pending)
    failures = service.finished(std::chrono::seconds(5));
  else if (outcome == host::StartService::Outcome::Failed)
    failures.push_back({"writer", error});
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].tag, "writer");
  EXPECT_NE(failures[0].error.find("ended during the launch"), std::string::npos) << failures[0].error;
  EXPECT_EQ(runs(), 0) << "a request the service took may have started: it is never started again";
}

TEST_F(StartServiceTest, AStoppedServiceHoldsALaunchForAtMostAFrameAndIsFailedOver) {
  host::StartService service(LJ_START_PROGRAM);
  std::string error;
  ASSERT_TRUE(launch(service, &error)) << error;
  ASSERT_EQ(runs(), 1);
  // A pid of 0 would stop the whole process group, the test runner with it.
  ASSERT_GT(service.serviceForTesting(), 0) << "the launch did not go through the service";
  ASSERT_EQ(::kill(service.serviceForTesting(), SIGSTOP), 0);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(service.start(entry(), "writer", &error), host::StartService::Outcome::Pending);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_TRUE(service.finished().empty());
  EXPECT_TRUE(service.pending());
  // Past the time the service had to take it, the host starts the application itself.
  EXPECT_TRUE(service.finished(host::StartService::kTakeTimeout * 3).empty());
  EXPECT_FALSE(service.pending());
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(service.serviceForTesting(), 0) << "the stopped service is ended";
}

TEST_F(StartServiceTest, TheServiceHasNoneOfTheHostsStandardStreamsButError) {
  host::StartService service(LJ_START_PROGRAM);
  std::string error;
  ASSERT_TRUE(launch(service, &error)) << error;
  const std::string fd = "/proc/" + std::to_string(service.serviceForTesting()) + "/fd/";
  EXPECT_EQ(std::filesystem::read_symlink(fd + "0"), "/dev/null");
  EXPECT_EQ(std::filesystem::read_symlink(fd + "1"), "/dev/null");
}

TEST_F(StartServiceTest, WithoutItsServiceTheHostLaunchesByItself) {
  host::StartService service(dir_.file("no-such-service"));
  std::string error;
  ASSERT_TRUE(launch(service, &error)) << error;
  EXPECT_EQ(service.serviceForTesting(), 0);
  EXPECT_FALSE(ran().empty());
}

TEST_F(StartServiceTest, AnEntryThatCannotBeLaunchedIsReportedWithItsPath) {
  host::StartService service(LJ_START_PROGRAM);
  std::filesystem::remove(entry());
  std::string error;
  EXPECT_FALSE(launch(service, &error));
  EXPECT_NE(error.find(entry()), std::string::npos) << error;
  EXPECT_GT(service.serviceForTesting(), 0) << "a refusal is the service's answer, not its end";
}

}  // namespace
