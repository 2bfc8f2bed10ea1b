// The resident host as a screen reader meets it: on a virtual X display with a session bus of the test's own
// and its accessibility bus (at-spi2-core's bus launcher, started by the session bus as on a desktop), a
// client written with pyatspi, the library readers use, finds the application, reads the overlay, hears the
// focus move as the keys move it, presses an application and sees the window go. And the desktop's wish for
// no animation, read from GNOME's settings, shows the overlay in place at once. Skipped where a tool is
// missing (scripts/bootstrap installs them all).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "DumpQueries.h"
#include "Files.h"
#include "HostProcess.h"
#include "PythonPlist.h"
#include "ResidentFixture.h"
#include "ScreenReaderClient.h"
#include "SessionBus.h"
#include "TempDir.h"
#include "VirtualDisplay.h"

namespace {

using lj::test::ChildProcess;
using lj::test::HostProcess;
using lj::test::Json;
using lj::test::ResidentDesktop;
using lj::test::TempDir;
using lj::test::VirtualDisplay;
using namespace std::chrono_literals;

using lj::test::ScreenReaderClient;

class AccessUnderXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "dbus-daemon"})
      if (!lj::test::onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!std::filesystem::exists("/usr/share/dbus-1/services/org.a11y.Bus.service"))
      GTEST_SKIP() << "at-spi2-core is not installed";
    if (!ScreenReaderClient::pyatspiInstalled()) GTEST_SKIP() << "python3-pyatspi is not installed";
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // The session bus starts the accessibility bus's launcher in its own environment: the machine's data
    // folders (the launcher needs its settings' schemas), this test's runtime folder for the bus's socket
    // and a settings folder of its own (the launcher stores the status there, which the next would read).
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir.path() + "/run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
    bus = std::make_unique<lj::test::SessionBus>();
    ASSERT_FALSE(bus->address().empty()) << "dbus-daemon did not start";
    for (const auto& variable : desktop.environment(display.name())) {
      const auto eq = variable.find('=');
      ::setenv(variable.substr(0, eq).c_str(), variable.substr(eq + 1).c_str(), 1);
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    ScreenReaderClient::addZApplications(dir.path() + "/data/applications");
  }
  void TearDown() override {
    reader.reset();
    if (host) {
      command({"--quit"});
      host->finish(30s);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_CONFIG_HOME");
  }

  void startHost() {
    host = std::make_unique<HostProcess>(std::vector<std::string>{"--resident", "--scale", "1"},
                                         dir.file("device"));
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(desktop.waitForSocket()) << host->finish().errors;
  }
  void startReader() {
    reader = std::make_unique<ScreenReaderClient>(std::make_unique<ChildProcess>(ScreenReaderClient::argv()));
    ASSERT_TRUE(reader->ready());
  }
  Json ask(const std::string& line) { return reader->ask(line); }
  // The desktop's part in the reader's scenarios: keys from xdotool.
  lj::test::ReaderDesktop readerDesktop() {
    return {[this] { trigger(); }, [this](const std::string& text) { xdotool("type " + text); },
            [this](const std::string& key) { xdotool("key " + key); },
            [this](const std::string& text) { return hostLineWith(text); },
            [this] { return launchedArguments(); }};
  }
  lj::test::ProcessResult command(const std::vector<std::string>& options) {
    std::vector<std::string> argv{LJ_HOST_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    return lj::test::runProcess(argv, {"LETTERJUMP_DEVICE_ROOT=" + dir.file("device")}, 60s);
  }
  void trigger() {
    const auto shown = command({"--trigger"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.err;
  }
  void xdotool(const std::string& arguments) {
    ASSERT_TRUE(lj::test::commandOutput("timeout 20 xdotool " + arguments + " 2>&1").has_value())
        << arguments;
  }
  std::optional<std::string> hostLineWith(const std::string& text) {
    while (auto line = host->readLine(20s))
      if (line->find(text) != std::string::npos) return line;
    return std::nullopt;
  }
  std::string launchedArguments() {
    for (int i = 0; i < 400 && desktop.launchedArguments().empty(); ++i) std::this_thread::sleep_for(50ms);
    return desktop.launchedArguments();
  }

  TempDir dir;
  VirtualDisplay display{"1024x768x24"};
  ResidentDesktop desktop{dir.path()};
  std::unique_ptr<lj::test::SessionBus> bus;
  std::unique_ptr<HostProcess> host;
  std::unique_ptr<ScreenReaderClient> reader;
};

TEST_F(AccessUnderXvfbTest, AReaderReadsTheOverlayHearsTheKeysAndPressesAnApplication) {
  ASSERT_TRUE(ScreenReaderClient::setAccessibility(bus->address(), true));
  startHost();
  startReader();
  auto keys = readerDesktop();
  reader->readsTheOverlayHearsTheKeysAndPresses(keys);
  if (pid_t app = desktop.launchedPid()) ::kill(app, SIGTERM);
}

TEST_F(AccessUnderXvfbTest, EscapeTakesTheWindowAway) {
  ASSERT_TRUE(ScreenReaderClient::setAccessibility(bus->address(), true));
  startHost();
  startReader();
  auto keys = readerDesktop();
  reader->escapeTakesTheWindowAway(keys);
}

TEST_F(AccessUnderXvfbTest, NothingOnTheBusUntilItAsksForReadersThenTheOverlayIsThere) {
  startHost();
  startReader();
  trigger();
  EXPECT_EQ(ask("tree 2"), Json({{"missing", true}}));
  // A reader starting later is heard: the bridge starts on the status's change.
  ASSERT_TRUE(ScreenReaderClient::setAccessibility(bus->address(), true));
  EXPECT_EQ(ask("tree 15")["children"][0]["name"], "Letterjump");
}

// The headless script host, with the desktop asking for no animation in one way or the other: GNOME's
// enable-animations (a key file back-end of the test's own) or XSETTINGS Gtk/EnableAnimations (a settings
// daemon of the test's own on a virtual display). The overlay, which fades in, then shows whole right after
// the activation; asked for animations, its fade has only begun.
struct MotionCase {
  const char* name;
  bool xsettings;
  bool animations;
  double shownAlpha;
};

void PrintTo(const MotionCase& c, std::ostream* out) {
  *out << c.name;
}

class DesktopMotionTest : public ::testing::TestWithParam<MotionCase> {};

TEST_P(DesktopMotionTest, TheOverlayShowsAtOnceWhereTheDesktopAsksForNoAnimation) {
  const MotionCase& c = GetParam();
  if (!lj::test::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  if (c.xsettings && !lj::test::onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  if (!c.xsettings &&
      !std::filesystem::exists("/usr/share/glib-2.0/schemas/org.gnome.desktop.interface.gschema.xml"))
    GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
  TempDir dir;
  const std::string prefs = dir.file("prefs.plist");
  const auto written = lj::test::writePlistWithPython("{'useAnimation': True}", prefs, false);
  ASSERT_EQ(written.exitStatus, 0) << written.err;
  lj::test::writeFileMakingFolders(dir.path() + "/config/glib-2.0/settings/keyfile",
                                   std::string("[org/gnome/desktop/interface]\nenable-animations=") +
                                       (c.xsettings || c.animations ? "true" : "false") + "\n");
  ::setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
  lj::test::SessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  ::setenv("GSETTINGS_BACKEND", "keyfile", 1);

  std::unique_ptr<VirtualDisplay> display;
  std::unique_ptr<ChildProcess> daemon;
  if (c.xsettings) {
    display = std::make_unique<VirtualDisplay>("640x480x24");
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display->name().c_str(), 1);
    daemon = std::make_unique<ChildProcess>(std::vector<std::string>{
        LJ_PYTHON3, std::string(LJ_FIXTURES_DIR) + "/access/xsettings.py",
        std::string("Gtk/EnableAnimations=") + (c.animations ? "1" : "0"), "Net/DoubleClickTime=400"});
    ASSERT_EQ(daemon->readLine(30s).value_or("no answer"), "ready");
  } else {
    ::unsetenv("DISPLAY");
  }
  auto run = lj::test::runScript(
      "activate\ndump\n",
      {"--catalogue", std::string(LJ_FIXTURES_DIR) + "/gesture/catalogue.plist", "--prefs", prefs},
      dir.file("device"));
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME", "DISPLAY"})
    ::unsetenv(name);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const auto dumps = run.dumps();
  ASSERT_FALSE(dumps.empty());
  const Json& launcher = dumps[0]["windows"][0]["subviews"][0];
  EXPECT_EQ(launcher["class"], "LJView");
  EXPECT_EQ(launcher["shownAlpha"].get<double>(), c.shownAlpha);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopMotionTest,
                         ::testing::Values(MotionCase{"GnomeAnimations", false, true, 0.0},
                                           MotionCase{"GnomeNoAnimations", false, false, 1.0},
                                           MotionCase{"XSettingsAnimations", true, true, 0.0},
                                           MotionCase{"XSettingsNoAnimations", true, false, 1.0}),
                         [](const ::testing::TestParamInfo<MotionCase>& info) { return info.param.name; });

}  // namespace
