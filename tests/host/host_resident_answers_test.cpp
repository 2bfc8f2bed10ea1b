// The resident host on a virtual X display as an unlucky user meets it: an application's icon reaching the
// open list, a trigger and a hide sent together, a trigger beside hundreds of idle connections, a host
// stopped until the trigger gave up, and an automatic start that fails after the host began to listen.
// Skipped where Xvfb, xdotool or xwininfo is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ChildProcess.h"
#include "DumpQueries.h"
#include "HostProcess.h"
#include "PngFile.h"
#include "ResidentFixture.h"
#include "TempDir.h"
#include "VirtualDisplay.h"
#include "resident/ControlSocket.h"

namespace {

using Clock = std::chrono::steady_clock;
using lj::test::commandOutput;
using lj::test::HostProcess;
using lj::test::Json;
using lj::test::ResidentDesktop;
using lj::test::Screenshot;
using lj::test::TempDir;
using lj::test::VirtualDisplay;

class ResidentAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
      if (!lj::test::onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    for (const auto& variable : desktop.environment(display.name())) {
      const auto eq = variable.find('=');
      ::setenv(variable.substr(0, eq).c_str(), variable.substr(eq + 1).c_str(), 1);
    }
  }

  void startHost() {
    host = std::make_unique<HostProcess>(std::vector<std::string>{"--resident", "--scale", "1"},
                                         dir.file("device"));
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(desktop.waitForSocket()) << host->finish().errors;
  }
  lj::test::ProcessResult command(const std::vector<std::string>& options) {
    std::vector<std::string> argv{LJ_HOST_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    return lj::test::runProcess(argv, {"LETTERJUMP_DEVICE_ROOT=" + dir.file("device")},
                                std::chrono::seconds(60));
  }
  std::string folder() const { return desktop.root + "/run/letterjump"; }
  bool mapped() {
    auto found = commandOutput("xdotool search --name '^Letterjump$' 2>/dev/null");
    if (!found || found->empty()) return false;
    return commandOutput("xwininfo -id " + found->substr(0, found->find('\n')))
               .value_or("")
               .find("Map State: IsViewable") != std::string::npos;
  }
  bool waitMapped(bool wanted) {
    for (int i = 0; i < 300; ++i) {
      if (mapped() == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool xdotool(const std::string& arguments) {
    return commandOutput("timeout 20 xdotool " + arguments + " 2>&1").has_value();
  }
  // Ends the host with --quit; it reports what it printed on standard error.
  std::string quit() {
    EXPECT_EQ(command({"--quit"}).exitStatus, 0);
    auto ended = host->finish(std::chrono::seconds(30));
    EXPECT_EQ(ended.exitStatus, 0) << ended.errors;
    return ended.errors;
  }
  // A raw connection to the host's socket, -1 when none can be made.
  int connectRaw() {
    sockaddr_un address;
    std::string error;
    if (!host::control::socketAddress(desktop.socket(), &address, &error)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  static std::string answerOn(int fd) {
    std::string got;
    char buffer[128];
    for (ssize_t n; got.find('\n') == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      got.append(buffer, std::size_t(n));
    return got.substr(0, got.find('\n'));
  }

  // Where the strip's letter `letter` is on a screen of the display's size, learnt headless.
  std::pair<int, int> letterAt(const std::string& letter) {
    auto run = lj::test::runScript("activate\nwait 0.4\ndump\n",
                                   {"--catalogue", "xdg", "--screen", "1024x768"}, dir.file("layout"));
    const auto dumps = run.dumps();
    const Json* strip =
        dumps.empty() ? nullptr : lj::test::findInDump(dumps.front(), "name", "alphabetPanel");
    if (strip)
      for (const auto& e : (*strip)["subviews"])
        if (e["class"] == "LJPanel" && e["text"] == letter)
          return {int((*strip)["frame"][0].get<double>() + e["center"][0].get<double>()),
                  int((*strip)["frame"][1].get<double>() + e["center"][1].get<double>())};
    return {-1, -1};
  }

  TempDir dir;
  VirtualDisplay display{"1024x768x24", true};
  ResidentDesktop desktop{dir.path()};
  std::unique_ptr<HostProcess> host;
};

// The pixels of an application's plain green icon (no other green is drawn) in the list of its letter.
TEST_F(ResidentAnswersTest, AnIconShowsInTheOpenListWithinASecond) {
  lj::test::writePng(dir.path() + "/data/icons/hicolor/256x256/apps/zulu-green.png", 256, 256, 0, 1, 0);
  lj::test::writeFile(dir.path() + "/data/applications/zulu.desktop",
                      "[Desktop Entry]\nType=Application\nName=Zulu Green\nExec=true\nIcon=zulu-green\n");
  const auto [x, y] = letterAt("Z");
  ASSERT_GE(x, 0) << "no letter Z on the strip";
  startHost();
  auto greenPixels = [&] {
    const Screenshot shot = Screenshot::of(display.name());
    return std::count_if(shot.pixels.begin(), shot.pixels.end(), [](std::uint32_t p) {
      return (p >> 8 & 0xff) > 200 && (p >> 16 & 0xff) < 60 && (p & 0xff) < 60;
    });
  };
  for (int showing = 0; showing < 2; ++showing) {
    SCOPED_TRACE(showing == 0 ? "the first showing" : "the next showing");
    ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
    EXPECT_EQ(greenPixels(), 0);
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)));
    ASSERT_TRUE(xdotool("mousedown 1"));
    const auto opened = Clock::now();
    long green = 0;
    while ((green = greenPixels()) < 400 && Clock::now() - opened < std::chrono::seconds(1))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(green, 400) << "the icon is not on the screen a second after its list opened";
    ASSERT_TRUE(xdotool("mouseup 1"));
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(waitMapped(false));
  }
  quit();
}

// Each pair lands in one turn of the host's loop: the trigger is served first and answered shown, the hide
// hides what it showed.
TEST_F(ResidentAnswersTest, AHundredTriggerHidePairsSentTogetherNeverFailTheTrigger) {
  startHost();
  int shown = 0, hidden = 0;
  for (int i = 0; i < 100; ++i) {
    const int trigger = connectRaw(), hide = connectRaw();
    ASSERT_GE(trigger, 0);
    ASSERT_GE(hide, 0);
    ::send(trigger, "trigger\n", 8, MSG_NOSIGNAL);
    ::send(hide, "hide\n", 5, MSG_NOSIGNAL);
    const std::string triggered = answerOn(trigger), hid = answerOn(hide);
    shown += triggered == "shown";
    hidden += hid == "hidden";
    EXPECT_EQ(triggered, "shown") << "pair " << i;
    ::close(trigger);
    ::close(hide);
  }
  EXPECT_EQ(shown, 100);
  EXPECT_EQ(hidden, 100);
  EXPECT_TRUE(waitMapped(false));
  quit();
}

// Idle connections no longer make the trigger wait for their deadlines: it comes about as fast as without
// them (how fast is the benchmark's business; seconds late is the fault).
TEST_F(ResidentAnswersTest, ATriggerBesideThreeHundredIdleConnectionsIsAnsweredInItsUsualTime) {
  startHost();
  auto timedTrigger = [&] {
    const auto start = Clock::now();
    EXPECT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
    const auto took = Clock::now() - start;
    EXPECT_EQ(command({"--hide"}).exitStatus, 0);
    return took;
  };
  timedTrigger();  // the first showing builds what later ones keep
  const auto usual = timedTrigger();
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(connectRaw());
  ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);
  const auto beside = timedTrigger();
  EXPECT_LT(beside, usual + std::chrono::seconds(1))
      << "usual " << std::chrono::duration_cast<std::chrono::milliseconds>(usual).count() << " ms, beside "
      << std::chrono::duration_cast<std::chrono::milliseconds>(beside).count() << " ms";
  for (int fd : idle) ::close(fd);
  quit();
}

// The trigger's command gives up while the host is stopped; the host, going on, does not open the overlay for
// nobody, and serves the next trigger as always.
TEST_F(ResidentAnswersTest, AHostResumedAfterTheTriggerGaveUpLeavesTheOverlayHidden) {
  startHost();
  ASSERT_EQ(::kill(host->pid(), SIGSTOP), 0);
  std::string answer, error;
  EXPECT_EQ(host::control::ask(folder(), "trigger", std::chrono::seconds(1), &answer, &error),
            host::control::AskResult::Refused);
  EXPECT_NE(error.find("did not answer in time"), std::string::npos) << error;
  ASSERT_EQ(::kill(host->pid(), SIGCONT), 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(mapped()) << "the overlay opened for a trigger that had given up";
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  EXPECT_TRUE(mapped());
  EXPECT_NE(quit().find("whose client had gone was not carried out"), std::string::npos);
}

// The host binds its socket before it opens the display, so these fail after the command connected: the
// command tells the host's reason and where its log is.
TEST_F(ResidentAnswersTest, AFailedAutomaticStartSaysWhyAndWhereTheLogIs) {
  int free = 90;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(free))) ++free;
  const std::string missing = std::string(":").append(std::to_string(free));
  struct Case {
    const char* what;
    std::string display;
    std::vector<std::string> options;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"a display that does not exist", missing, {}, "DISPLAY=" + missing},
      {"an output the display does not have", display.name(), {"--output", "5"}, "no output 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("DISPLAY", c.display.c_str(), 1);
    std::vector<std::string> options{"--trigger", "--scale", "1"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    auto failed = command(options);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_NE(failed.err.find(c.reason), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find(folder() + "/resident.log"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find("without an answer"), std::string::npos) << failed.err;
    for (int i = 0; i < 100 && std::filesystem::exists(desktop.socket()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::setenv("DISPLAY", display.name().c_str(), 1);
  EXPECT_FALSE(mapped());
}

}  // namespace
