// The resident host on a virtual X display, in what is X11's own or is tested on one desktop only: another X
// client taking the keyboard, a launch that fails late and the desktop's notification of it, a trigger with
// no host, a second resident host, a trigger from another user, no display or an output it lacks, and
// SIGTERM in the middle of a launch. What the host does the same on every desktop is tested on each of them
// in host_resident_desktops_test. Skipped where Xvfb, xdotool or xwininfo is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "SessionBus.h"
// Last: it brings Xlib's macros.
#include "Desktops.h"

namespace {

using lj::test::ResidentDesktop;
using lj::test::XvfbDesktop;
using namespace std::chrono_literals;

class ResidentUnderXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = XvfbDesktop::missing()) GTEST_SKIP() << *why;
    desktop = std::make_unique<XvfbDesktop>();
    ASSERT_TRUE(desktop->ok()) << desktop->error();
  }

  std::unique_ptr<XvfbDesktop> desktop;
};

// Another window taking the keyboard is the user going elsewhere: the overlay closes.
TEST_F(ResidentUnderXvfbTest, LosingTheKeyboardFocusToAnotherWindowClosesTheOverlay) {
  if (!lj::test::onPath("xclock")) GTEST_SKIP() << "xclock is not installed (x11-apps)";
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  auto clock = desktop->start({"xclock", "-geometry", "100x100+10+10"});
  auto found = lj::test::findVisibleWindows(desktop->displayName(), "--class xclock");
  ASSERT_TRUE(found) << "no xclock window";
  ASSERT_NO_FATAL_FAILURE(desktop->trigger());
  ASSERT_TRUE(desktop->mapped());
  ASSERT_TRUE(desktop->xdotool("windowfocus " + found->substr(0, found->find('\n'))));
  EXPECT_TRUE(desktop->waitMapped(false)) << desktop->windowInfo();
  EXPECT_TRUE(desktop->hostLineWith("Deactivate"));
  desktop->quit();
}

// The start service finds this failure after it has started the launch; the hidden host wakes for it.
TEST_F(ResidentUnderXvfbTest, ALaunchThatFailsLateIsToldOnItsOutputAndByTheDesktopsNotification) {
  lj::test::SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  lj::test::NotificationListener listener(bus.address());
  ASSERT_TRUE(listener.ready());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  const std::string root = desktop->applications().root;
  const std::string program = root + "/yak-runner";
  lj::test::writeFile(program, "#!" + root + "/no-such-interpreter\n");
  ::chmod(program.c_str(), 0755);
  lj::test::writeFile(root + "/data/applications/yak-runner.desktop",
                      "[Desktop Entry]\nType=Application\nName=Yak Runner\nExec=" + program + "\n");
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  ASSERT_NO_FATAL_FAILURE(desktop->trigger());
  ASSERT_TRUE(desktop->type("yak"));
  ASSERT_TRUE(desktop->key("Return"));
  auto failed = desktop->hostLineWith("launchFailed");
  ASSERT_TRUE(failed) << "no failure was told";
  EXPECT_NE(failed->find("yak-runner"), std::string::npos) << *failed;
  EXPECT_NE(failed->find("not found"), std::string::npos) << *failed;
  auto received = listener.waitFor(1, std::chrono::seconds(10));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].summary, "Cannot open Yak Runner");
  EXPECT_NE(received[0].body.find("not found"), std::string::npos) << received[0].body;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  desktop->quit();
}

TEST_F(ResidentUnderXvfbTest, ATriggerWithNoHostStartsOneUnlessNoStartIsGiven) {
  auto refused = desktop->command({"--trigger", "--no-start"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("no resident host runs"), std::string::npos) << refused.err;
  EXPECT_FALSE(desktop->mapped());

  auto started = desktop->command({"--trigger", "--scale", "1"});
  ASSERT_EQ(started.exitStatus, 0) << started.err;
  EXPECT_TRUE(desktop->mapped());
  // The host it started is not its child to wait for: it ends on --quit.
  EXPECT_EQ(desktop->command({"--quit"}).exitStatus, 0);
  for (int i = 0; i < 200 && std::filesystem::exists(desktop->socket()); ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(std::filesystem::exists(desktop->socket()));
}

TEST_F(ResidentUnderXvfbTest, ASecondResidentHostExitsNamingTheFirst) {
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  auto second = desktop->command({"--resident", "--scale", "1"});
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_NE(second.err.find("runs already"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("(pid "), std::string::npos) << second.err;
  desktop->quit();
}

TEST_F(ResidentUnderXvfbTest, ATriggerFromAnotherUserIsRefusedAndShowsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the command as the user nobody";
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  // nobody cannot even enter this user's runtime folder; the command says so and asks nothing.
  auto refused = lj::test::runProcess({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                       LJ_HOST_BINARY, "--trigger", "--no-start"},
                                      desktop->hostEnvironment());
  if (refused.err.find("setpriv:") != std::string::npos)
    GTEST_SKIP() << "cannot run as nobody: " << refused.err;
  EXPECT_EQ(refused.exitStatus, 1) << refused.err;
  EXPECT_NE(refused.err.find("XDG_RUNTIME_DIR"), std::string::npos) << refused.err;
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(desktop->mapped());
  desktop->quit();
}

// A display the host cannot show on ends it with the reason: no display at all (1), or an output the option
// names that the display does not have (2, a bad option).
TEST_F(ResidentUnderXvfbTest, NoDisplayOrAnOutputItLacksEndsTheHostSayingWhy) {
  struct Case {
    std::vector<std::string> options, env;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {{},
       {"DISPLAY", "WAYLAND_DISPLAY"},
       1,
       "no display to show the launcher on: none of WAYLAND_DISPLAY, DISPLAY is set"},
      {{"--output", "1"}, {}, 2, "option --output: no output 1 (the display has 1)"},
      // Asked for by name, X11 is not given another system's display.
      {{"--backend", "x11"},
       {"DISPLAY", "WAYLAND_DISPLAY=wayland-none"},
       1,
       "no X display to show the launcher on: DISPLAY is not set"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{LJ_HOST_BINARY, "--resident", "--scale", "1"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    auto env = desktop->hostEnvironment();
    for (const auto& change : c.env) lj::test::WaylandSession::set(env, change);
    const auto ended = lj::test::runProcess(argv, env, 60s);
    EXPECT_EQ(ended.exitStatus, c.status) << c.said << ": " << ended.err;
    EXPECT_NE(ended.err.find(c.said), std::string::npos) << ended.err;
  }
}

// SIGTERM as the lift launches: the host ends cleanly and the store is whole, with the launch in it when the
// launch was made.
TEST_F(ResidentUnderXvfbTest, SigtermDuringALaunchLeavesTheStoreWhole) {
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  ASSERT_NO_FATAL_FAILURE(desktop->trigger());
  ASSERT_NO_FATAL_FAILURE(desktop->launchWithThePointer());
  ASSERT_TRUE(desktop->hostLineWith("\"launch\""));
  ASSERT_EQ(::kill(desktop->host().pid(), SIGTERM), 0);
  auto ended = desktop->host().finish(30s);
  EXPECT_EQ(ended.exitStatus, 0) << ended.err;
  const std::string store =
      desktop->deviceRoot() + "/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist";
  auto read = lj::test::runProcess(
      {LJ_PYTHON3, "-c", "import plistlib,sys;print(plistlib.load(open(sys.argv[1],'rb'))['LJRecents'])",
       store});
  EXPECT_EQ(read.exitStatus, 0) << read.err;
  EXPECT_NE(read.out.find(ResidentDesktop::kAppId), std::string::npos) << read.out;
  if (pid_t app = desktop->applications().launchedPid()) ::kill(app, SIGTERM);
}

}  // namespace
