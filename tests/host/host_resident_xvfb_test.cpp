// The resident host on a virtual X display, driven as a user drives it: `letterjump --trigger` from a key
// binding, the window checked with xwininfo, keys and the mouse from xdotool, `--quit`. Also what happens
// when the display goes, when SIGTERM comes in the middle of a launch, to a second resident host and to a
// trigger from another user. Skipped where Xvfb, xdotool or xwininfo is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ChildProcess.h"
#include "DumpQueries.h"
#include "HostProcess.h"
#include "ResidentFixture.h"
#include "SessionBus.h"
#include "TempDir.h"
#include "VirtualDisplay.h"
#include "resident/ControlSocket.h"

namespace {

using lj::test::commandOutput;
using lj::test::HostProcess;
using lj::test::Json;
using lj::test::ResidentDesktop;
using lj::test::Screenshot;
using lj::test::TempDir;
using lj::test::VirtualDisplay;

constexpr int kWidth = 1024, kHeight = 768;

double brightness(std::uint32_t rgb) {
  return ((rgb >> 16 & 0xff) + (rgb >> 8 & 0xff) + (rgb & 0xff)) / 3.0;
}

// How much neighbouring pixels differ, on average, in a block: Xvfb's root weave alternates black and white,
// and blurred it is an even grey.
double roughness(const Screenshot& shot, int x0, int y0, int size) {
  double sum = 0;
  int n = 0;
  for (int y = y0; y < y0 + size; ++y)
    for (int x = x0; x < x0 + size; ++x, ++n)
      sum += std::abs(brightness(shot.at(x, y)) - brightness(shot.at(x + 1, y)));
  return sum / n;
}

double meanLight(const Screenshot& shot, int x0, int y0, int size) {
  double sum = 0;
  int n = 0;
  for (int y = y0; y < y0 + size; ++y)
    for (int x = x0; x < x0 + size; ++x, ++n) sum += brightness(shot.at(x, y));
  return sum / n;
}

class ResidentUnderXvfbTest : public ::testing::Test {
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

  std::vector<std::string> hostArgs() const { return {"--resident", "--scale", "1"}; }

  void startHost() {
    host = std::make_unique<HostProcess>(hostArgs(), dir.file("device"));
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(desktop.waitForSocket()) << host->finish().errors;
  }

  lj::test::ProcessResult command(const std::vector<std::string>& options) {
    std::vector<std::string> argv{LJ_HOST_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    return lj::test::runProcess(argv, {"LETTERJUMP_DEVICE_ROOT=" + dir.file("device")},
                                std::chrono::seconds(60));
  }

  // The resident window's id, or 0 while there is none.
  unsigned long window() {
    auto found = commandOutput("xdotool search --name '^Letterjump$' 2>/dev/null");
    return found && !found->empty() ? std::stoul(*found) : 0;
  }
  // xwininfo's report of the window.
  std::string windowInfo() {
    const unsigned long id = window();
    if (!id) return "";
    return commandOutput("xwininfo -id " + std::to_string(id)).value_or("");
  }
  bool mapped() { return windowInfo().find("Map State: IsViewable") != std::string::npos; }
  // Waits until the window is mapped or not, as asked, for at most 15 seconds.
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
  // The next line the host printed that holds `text`, for at most 20 seconds.
  std::optional<std::string> hostLineWith(const std::string& text) {
    while (auto line = host->readLine(std::chrono::seconds(20)))
      if (line->find(text) != std::string::npos) return line;
    return std::nullopt;
  }
  // Ends the host with --quit: the command and the host both end with 0.
  void quit() {
    auto done = command({"--quit"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    auto ended = host->finish(std::chrono::seconds(30));
    EXPECT_EQ(ended.exitStatus, 0) << ended.errors;
  }

  // Where the strip's first letter and the first entry of its list are, learnt headless from the same desktop
  // on a screen of the display's size.
  std::pair<lj::test::Json, std::pair<int, int>> entryFor(const std::string& list,
                                                          const std::string& before) {
    auto run = lj::test::runScript("activate\nwait 0.4\n" + before + "dump\n",
                                   {"--catalogue", "xdg", "--screen", "1024x768"}, dir.file("layout"));
    const auto dumps = run.dumps();
    if (dumps.empty()) return {Json(), {-1, -1}};
    const Json* l = lj::test::findInDump(dumps.front(), "name", list);
    if (l)
      for (const auto& e : (*l)["subviews"])
        if (e["class"] == "LJPanel" && !e["hidden"].get<bool>())
          return {e,
                  {int((*l)["frame"][0].get<double>() + e["center"][0].get<double>()),
                   int((*l)["frame"][1].get<double>() + e["center"][1].get<double>())}};
    return {Json(), {-1, -1}};
  }

  // Launches Zebra Writer with the mouse: a press on its letter, a slide into its list, a lift on it.
  void launchWithTheMouse() {
    auto zIndex = [&]() {
      auto run = lj::test::runScript("activate\nwait 0.4\ndump\n",
                                     {"--catalogue", "xdg", "--screen", "1024x768"}, dir.file("layout"));
      const auto dumps = run.dumps();
      const Json* strip =
          dumps.empty() ? nullptr : lj::test::findInDump(dumps.front(), "name", "alphabetPanel");
      std::pair<int, int> at{-1, -1};
      if (strip)
        for (const auto& e : (*strip)["subviews"])
          if (e["class"] == "LJPanel" && e["text"] == "Z")
            at = {int((*strip)["frame"][0].get<double>() + e["center"][0].get<double>()),
                  int((*strip)["frame"][1].get<double>() + e["center"][1].get<double>())};
      return at;
    }();
    ASSERT_GE(zIndex.first, 0) << "no letter Z on the strip";
    const std::string down =
        "down " + std::to_string(zIndex.first) + " " + std::to_string(zIndex.second) + "\n";
    const auto [entry, app] = entryFor("alphabetPanelSublist", down);
    ASSERT_EQ(entry["app"], ResidentDesktop::kAppId);
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    ASSERT_TRUE(xdotool("mousemove " + at(zIndex.first, zIndex.second)));
    ASSERT_TRUE(xdotool("mousedown 1"));
    ASSERT_TRUE(xdotool("mousemove " + at((zIndex.first + app.first) / 2, zIndex.second)));
    ASSERT_TRUE(xdotool("mousemove " + at(app.first, zIndex.second)));
    ASSERT_TRUE(xdotool("mousemove " + at(app.first, app.second)));
    ASSERT_TRUE(xdotool("mouseup 1"));
  }

  // The launched application's arguments, once it wrote them (at most 20 seconds).
  std::string launchedArguments() {
    for (int i = 0; i < 400 && desktop.launchedArguments().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return desktop.launchedArguments();
  }

  TempDir dir;
  VirtualDisplay display{std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", true};
  ResidentDesktop desktop{dir.path()};
  std::unique_ptr<HostProcess> host;
};

TEST_F(ResidentUnderXvfbTest, TriggerShowsTheOverlayOverTheBlurredDisplayEscapeHidesItQuitEnds) {
  const Screenshot before = Screenshot::of(display.name());
  ASSERT_EQ(before.width, kWidth);
  startHost();
  // Hidden until triggered.
  EXPECT_FALSE(mapped());

  auto triggered = command({"--trigger", "--no-start"});
  ASSERT_EQ(triggered.exitStatus, 0) << triggered.err;
  // Shown by the time the command returns, over the whole screen.
  const std::string info = windowInfo();
  EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
  EXPECT_NE(info.find("Absolute upper-left X:  0\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Absolute upper-left Y:  0\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Width: 1024\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 768\n"), std::string::npos) << info;

  // The root weave behind, blurred to an even grey and tinted; a plain background would be black. The
  // middle of the screen is clear of the lists.
  const Screenshot shown = Screenshot::of(display.name());
  ASSERT_EQ(shown.width, kWidth);
  const int x = kWidth / 2, y = kHeight / 2 - 40;
  EXPECT_GT(roughness(before, x, y, 40), 100);
  EXPECT_LT(roughness(shown, x, y, 40), 10);
  EXPECT_GT(meanLight(shown, x, y, 40), 20);

  // Escape closes the overlay and unmaps the window; a second trigger shows it again.
  ASSERT_TRUE(xdotool("key Escape"));
  EXPECT_TRUE(waitMapped(false)) << windowInfo();
  triggered = command({"--trigger", "--no-start"});
  ASSERT_EQ(triggered.exitStatus, 0) << triggered.err;
  EXPECT_TRUE(mapped());
  quit();
}

// Another window taking the keyboard is the user going elsewhere: the overlay closes.
TEST_F(ResidentUnderXvfbTest, LosingTheKeyboardFocusToAnotherWindowClosesTheOverlay) {
  if (!lj::test::onPath("xclock")) GTEST_SKIP() << "xclock is not installed (x11-apps)";
  startHost();
  lj::test::ChildProcess clock({"xclock", "-geometry", "100x100+10+10"});
  auto found = lj::test::findVisibleWindows(display.name(), "--class xclock");
  ASSERT_TRUE(found) << "no xclock window";
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  ASSERT_TRUE(mapped());
  ASSERT_TRUE(xdotool("windowfocus " + found->substr(0, found->find('\n'))));
  EXPECT_TRUE(waitMapped(false)) << windowInfo();
  EXPECT_TRUE(hostLineWith("Deactivate"));
  quit();
}

// Triggers while the overlay shows change nothing and are answered at once; none waits to show it again.
TEST_F(ResidentUnderXvfbTest, AThousandTriggersLeaveOneOverlayAndNoBacklog) {
  startHost();
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  std::vector<std::thread> senders;
  std::atomic<int> answered{0};
  for (int t = 0; t < 10; ++t)
    senders.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        std::string answer, error;
        if (host::control::ask(desktop.root + "/run/letterjump", "trigger", std::chrono::seconds(10), &answer,
                               &error) == host::control::AskResult::Answered &&
            answer == "shown")
          ++answered;
      }
    });
  for (auto& s : senders) s.join();
  EXPECT_EQ(answered, 1000);
  ASSERT_TRUE(xdotool("key Escape"));
  EXPECT_TRUE(waitMapped(false));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(mapped()) << "a queued trigger showed the overlay again";
  quit();
}

TEST_F(ResidentUnderXvfbTest, TypedLettersThenEnterLaunchTheAppWhichOutlivesTheHost) {
  startHost();
  lj::test::ChildProcess trigger({LJ_HOST_BINARY, "--trigger", "--no-start"},
                                 {"LETTERJUMP_DEVICE_ROOT=" + dir.file("device")});
  // Typed as soon as the host has the trigger, without waiting for the overlay to be on screen.
  ASSERT_TRUE(hostLineWith("activator letterjump"));
  ASSERT_TRUE(xdotool("type zeb"));
  ASSERT_TRUE(xdotool("key Return"));
  EXPECT_EQ(trigger.finish().exitStatus, 0);
  auto launch = hostLineWith("\"launch\"");
  ASSERT_TRUE(launch);
  EXPECT_NE(launch->find(ResidentDesktop::kAppId), std::string::npos) << *launch;
  EXPECT_EQ(launchedArguments(), "--flag\ntwo words\n");
  quit();
  const pid_t app = desktop.launchedPid();
  ASSERT_GT(app, 0);
  EXPECT_EQ(::kill(app, 0), 0) << "the application ended with the host";
  ::kill(app, SIGTERM);
}

TEST_F(ResidentUnderXvfbTest, AMouseLaunchStartsTheAppWithItsArgumentsAndItOutlivesTheHost) {
  startHost();
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  launchWithTheMouse();
  auto launch = hostLineWith("\"launch\"");
  ASSERT_TRUE(launch);
  EXPECT_NE(launch->find(ResidentDesktop::kAppId), std::string::npos) << *launch;
  EXPECT_EQ(launchedArguments(), "--flag\ntwo words\n");
  // The launch took the overlay down.
  EXPECT_TRUE(waitMapped(false));
  quit();
  const pid_t app = desktop.launchedPid();
  ASSERT_GT(app, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(::kill(app, 0), 0) << "the application ended with the host";
  ::kill(app, SIGTERM);
}

// The start service finds this failure after it has started the launch; the hidden host wakes for it.
TEST_F(ResidentUnderXvfbTest, ALaunchThatFailsLateIsToldOnItsOutputAndByTheDesktopsNotification) {
  lj::test::SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  lj::test::NotificationListener listener(bus.address());
  ASSERT_TRUE(listener.ready());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  const std::string program = dir.file("yak-runner");
  lj::test::writeFile(program, "#!" + dir.file("no-such-interpreter") + "\n");
  ::chmod(program.c_str(), 0755);
  lj::test::writeFile(dir.path() + "/data/applications/yak-runner.desktop",
                      "[Desktop Entry]\nType=Application\nName=Yak Runner\nExec=" + program + "\n");
  startHost();
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  ASSERT_TRUE(xdotool("type yak"));
  ASSERT_TRUE(xdotool("key Return"));
  auto failed = hostLineWith("launchFailed");
  ASSERT_TRUE(failed) << "no failure was told";
  EXPECT_NE(failed->find("yak-runner"), std::string::npos) << *failed;
  EXPECT_NE(failed->find("not found"), std::string::npos) << *failed;
  auto received = listener.waitFor(1, std::chrono::seconds(10));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].summary, "Cannot open Yak Runner");
  EXPECT_NE(received[0].body.find("not found"), std::string::npos) << received[0].body;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  quit();
}

TEST_F(ResidentUnderXvfbTest, ATriggerWithNoHostStartsOneUnlessNoStartIsGiven) {
  auto refused = command({"--trigger", "--no-start"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("no resident host runs"), std::string::npos) << refused.err;
  EXPECT_FALSE(mapped());

  auto started = command({"--trigger", "--scale", "1"});
  ASSERT_EQ(started.exitStatus, 0) << started.err;
  EXPECT_TRUE(mapped());
  // The host it started is not its child to wait for: it ends on --quit.
  EXPECT_EQ(command({"--quit"}).exitStatus, 0);
  for (int i = 0; i < 200 && std::filesystem::exists(desktop.socket()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(desktop.socket()));
}

TEST_F(ResidentUnderXvfbTest, ASecondResidentHostExitsNamingTheFirst) {
  startHost();
  auto second = command(hostArgs());
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_NE(second.err.find("runs already"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("(pid "), std::string::npos) << second.err;
  quit();
}

TEST_F(ResidentUnderXvfbTest, ATriggerFromAnotherUserIsRefusedAndShowsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the command as the user nobody";
  startHost();
  // nobody cannot even enter this user's runtime folder; the command says so and asks nothing.
  auto refused = lj::test::runProcess({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                       LJ_HOST_BINARY, "--trigger", "--no-start"});
  if (refused.err.find("setpriv:") != std::string::npos)
    GTEST_SKIP() << "cannot run as nobody: " << refused.err;
  EXPECT_EQ(refused.exitStatus, 1) << refused.err;
  EXPECT_NE(refused.err.find("XDG_RUNTIME_DIR"), std::string::npos) << refused.err;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(mapped());
  quit();
}

TEST_F(ResidentUnderXvfbTest, TheDisplayGoingAwayEndsTheHostWithStatusOne) {
  startHost();
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  display.end();
  auto ended = host->finish(std::chrono::seconds(30));
  EXPECT_EQ(ended.exitStatus, 1) << ended.errors;
  EXPECT_NE(ended.errors.find("display"), std::string::npos) << ended.errors;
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
      {{}, {"DISPLAY"}, 1, "no display to show the launcher on: DISPLAY is not set"},
      {{"--output", "1"}, {}, 2, "option --output: no output 1 (the display has 1)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{LJ_HOST_BINARY, "--resident", "--scale", "1"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    auto env = c.env;
    env.push_back("LETTERJUMP_DEVICE_ROOT=" + dir.file("device"));
    const auto ended = lj::test::runProcess(argv, env, std::chrono::seconds(60));
    EXPECT_EQ(ended.exitStatus, c.status) << c.said << ": " << ended.err;
    EXPECT_NE(ended.err.find(c.said), std::string::npos) << ended.err;
  }
}

// SIGTERM as the lift launches: the host ends cleanly and the store is whole, with the launch in it when the
// launch was made.
TEST_F(ResidentUnderXvfbTest, SigtermDuringALaunchLeavesTheStoreWhole) {
  startHost();
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  launchWithTheMouse();
  ASSERT_TRUE(hostLineWith("\"launch\""));
  ASSERT_EQ(::kill(host->pid(), SIGTERM), 0);
  auto ended = host->finish(std::chrono::seconds(30));
  EXPECT_EQ(ended.exitStatus, 0) << ended.errors;
  const std::string store =
      dir.file("device") + "/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist";
  auto read = lj::test::runProcess(
      {LJ_PYTHON3, "-c", "import plistlib,sys;print(plistlib.load(open(sys.argv[1],'rb'))['LJRecents'])",
       store});
  EXPECT_EQ(read.exitStatus, 0) << read.err;
  EXPECT_NE(read.out.find(ResidentDesktop::kAppId), std::string::npos) << read.out;
  if (pid_t app = desktop.launchedPid()) ::kill(app, SIGTERM);
}

}  // namespace
