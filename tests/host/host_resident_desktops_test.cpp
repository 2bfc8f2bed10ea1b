// The resident host as a user has it on each desktop it runs on, the same cases on both: on a virtual X
// display (Xvfb, keys and the pointer from xdotool) and on a headless sway run as an unprivileged user (keys
// from wtype, the pointer from a virtual pointer), with a window of a known colour on the screen and what the
// screen shows checked in its pixels. The trigger shows the overlay over the blurred window and Escape hides
// it; typed letters and a pointer's drag launch an application that outlives the host; a flood of triggers
// leaves no backlog; the display going away ends the host. Each desktop is skipped where its programs are
// not installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "resident/ControlClient.h"
// Last: it brings Xlib's macros.
#include "Desktops.h"

namespace {

using lj::test::Desktop;
using lj::test::ResidentDesktop;
using lj::test::Screenshot;
using namespace std::chrono_literals;

// What differs between the desktops beyond what a Desktop does.
struct DesktopCase {
  const char* name;
  std::optional<std::string> (*missing)();
  std::unique_ptr<Desktop> (*make)();
  // Whether keys typed from the trigger on reach the overlay before its first frame: the X11 back-end holds
  // the keyboard from the trigger; a Wayland compositor gives it to a surface only once it is mapped, and
  // keys typed before go to the window that had it.
  bool keysBeforeTheFirstFrame;
  // Whether a launch hands the application a token for the compositor's focus (XDG_ACTIVATION_TOKEN).
  bool activationToken;
  // A block of the screen that shows a fine pattern where no window is (Xvfb's weave, which blurred is an
  // even grey); nothing on a desktop whose screen the window covers whole.
  std::optional<Desktop::Area> pattern;
};

void PrintTo(const DesktopCase& c, std::ostream* out) {
  *out << c.name;
}

using lj::test::SwayDesktop;
using lj::test::XvfbDesktop;
const DesktopCase kDesktops[] = {
    {.name = "X11",
     .missing = [] { return XvfbDesktop::missing(true); },
     .make = []() -> std::unique_ptr<Desktop> { return std::make_unique<XvfbDesktop>(); },
     .keysBeforeTheFirstFrame = true,
     .activationToken = false,
     // The middle of the screen, clear of the window and of the lists.
     .pattern = Desktop::Area{XvfbDesktop::kWidth / 2, XvfbDesktop::kHeight / 2 - 40, 40, 40}},
    {.name = "Wayland",
     .missing = [] { return SwayDesktop::missing(); },
     .make = []() -> std::unique_ptr<Desktop> { return std::make_unique<SwayDesktop>(); },
     .keysBeforeTheFirstFrame = false,
     .activationToken = true,
     .pattern = std::nullopt},
};

double brightness(std::uint32_t rgb) {
  return ((rgb >> 16 & 0xff) + (rgb >> 8 & 0xff) + (rgb & 0xff)) / 3.0;
}
// How much neighbouring pixels differ, on average, in a block.
double roughness(const Screenshot& shot, const Desktop::Area& a) {
  double sum = 0;
  int n = 0;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x, ++n)
      sum += std::abs(brightness(shot.at(x, y)) - brightness(shot.at(x + 1, y)));
  return sum / n;
}
double meanLight(const Screenshot& shot, const Desktop::Area& a) {
  double sum = 0;
  int n = 0;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x, ++n) sum += brightness(shot.at(x, y));
  return sum / n;
}

// How many points of a grid over `a` (40 pixels apart) are of the hue `wanted`, 0xff0000 (red), 0x00ff00
// (green) or 0x0000ff (blue): its channel above both others.
int pointsOfHue(const Screenshot& shot, const Desktop::Area& a, std::uint32_t wanted, int* points) {
  const int channel = wanted == 0xff0000 ? 16 : wanted == 0x00ff00 ? 8 : 0;
  int of = 0;
  *points = 0;
  for (int y = a.y + 40; y < a.y + a.height; y += 40)
    for (int x = a.x; x < a.x + a.width; x += 40, ++*points) {
      const std::uint32_t p = shot.at(x, y);
      const int c = int(p >> channel & 0xff);
      bool above = true;
      for (int other : {16, 8, 0})
        if (other != channel && c <= int(p >> other & 0xff) + 8) above = false;
      if (above) ++of;
    }
  return of;
}

class ResidentOnADesktop : public ::testing::TestWithParam<DesktopCase> {
 protected:
  void SetUp() override {
    if (auto why = GetParam().missing()) GTEST_SKIP() << *why;
    desktop = GetParam().make();
    ASSERT_TRUE(desktop->ok()) << desktop->error();
    ASSERT_TRUE(desktop->showWindow()) << "the window did not show";
  }
  void TearDown() override {
    if (desktop && desktop->ok() && desktop->applications().launchedPid() > 0)
      ::kill(desktop->applications().launchedPid(), SIGTERM);
  }

  // The launch the host told of: the fixture's application, with the arguments its entry gives.
  void expectTheApplicationLaunched() {
    auto launch = desktop->hostLineWith("\"launch\"");
    ASSERT_TRUE(launch) << "no launch was told";
    EXPECT_NE(launch->find(ResidentDesktop::kAppId), std::string::npos) << *launch;
    EXPECT_EQ(desktop->launchedArguments(), "--flag\ntwo words\n");
  }
  // After the host has ended: the application it launched runs on.
  void expectTheApplicationOutlivedTheHost() {
    const pid_t app = desktop->applications().launchedPid();
    ASSERT_GT(app, 0);
    // Long enough for an application taken down with the host to be gone.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(::kill(app, 0), 0) << "the application ended with the host";
  }

  std::unique_ptr<Desktop> desktop;
};

TEST_P(ResidentOnADesktop, TriggerShowsTheOverlayOverTheBlurredWindowEscapeHidesItQuitEnds) {
  const DesktopCase& c = GetParam();
  const Screenshot before = desktop->picture();
  ASSERT_EQ(before.width, desktop->width());
  ASSERT_EQ(before.height, desktop->height());
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  // Hidden until triggered.
  EXPECT_TRUE(desktop->windowShows());
  desktop->expectOverlayWindow(false);

  ASSERT_NO_FATAL_FAILURE(desktop->trigger());
  // Shown by the time the command returns, over the whole screen.
  desktop->expectOverlayWindow(true);
  const Screenshot shown = desktop->picture();
  ASSERT_EQ(shown.width, desktop->width());
  // The window's flat colour is nowhere, and behind the lists lies its copy, blurred and tinted: still blue
  // rather than the theme's grey.
  const Desktop::Area window = desktop->windowArea();
  int points = 0, blueish = 0;
  for (int y = window.y + 40; y < window.y + window.height; y += 40)
    for (int x = window.x; x < window.x + window.width; x += 40, ++points) {
      const std::uint32_t p = shown.at(x, y);
      EXPECT_NE(p, Desktop::kWindowColour) << "at " << x << "," << y;
      if (int(p & 0xff) > int(p >> 16 & 0xff) + 8) ++blueish;
    }
  EXPECT_GT(blueish, points / 2) << "of " << points;
  // The strip's letters: light text on the strip along the left edge.
  int bright = 0;
  for (int y = 0; y < desktop->height(); ++y)
    for (int x = 0; x < 40; ++x)
      if ((shown.at(x, y) >> 16 & 0xff) > 180) ++bright;
  EXPECT_GT(bright, 30);
  // A fine pattern behind, blurred to an even light; a plain background would be black.
  if (c.pattern) {
    EXPECT_GT(roughness(before, *c.pattern), 100);
    EXPECT_LT(roughness(shown, *c.pattern), 10);
    EXPECT_GT(meanLight(shown, *c.pattern), 20);
  }

  // Escape closes the overlay; a second trigger shows it again.
  ASSERT_TRUE(desktop->key("Escape"));
  EXPECT_TRUE(desktop->waitUntilWindowShows(true));
  desktop->expectOverlayWindow(false, 15s);
  ASSERT_NO_FATAL_FAILURE(desktop->trigger());
  EXPECT_FALSE(desktop->windowShows());
  desktop->expectOverlayWindow(true);
  desktop->quit();
}

// Behind the overlay lies the desktop as it is at that trigger: another window put there while the overlay
// was hidden is what the next showing blurs, whether the trigger comes at once or after the desktop has been
// still a while (on Wayland the host keeps the output's picture watched while hidden).
TEST_P(ResidentOnADesktop, EachTriggerBlursTheDesktopAsItIsThen) {
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  const Desktop::Area window = desktop->windowArea();
  struct Step {
    std::uint32_t colour, hue;
    std::chrono::milliseconds still;  // how long the desktop stays as it is before the trigger
  };
  for (const Step& step : {Step{0x20b040, 0x00ff00, 0ms}, Step{0xc03020, 0xff0000, 3000ms},
                           Step{0x3366cc, 0x0000ff, 0ms}, Step{0x3366cc, 0x0000ff, 3000ms}}) {
    SCOPED_TRACE("window " + Desktop::hex(step.colour) + ", still " + std::to_string(step.still.count()) +
                 " ms");
    ASSERT_TRUE(desktop->showWindow(step.colour)) << "the window did not show";
    std::this_thread::sleep_for(step.still);
    ASSERT_NO_FATAL_FAILURE(desktop->trigger());
    int points = 0;
    const int ofHue = pointsOfHue(desktop->picture(), window, step.hue, &points);
    EXPECT_GT(ofHue, points / 2) << "of " << points;
    const auto hidden = desktop->command({"--hide"});
    ASSERT_EQ(hidden.exitStatus, 0) << hidden.err;
    ASSERT_TRUE(desktop->waitUntilWindowShows(true, step.colour));
  }
  desktop->quit();
}

TEST_P(ResidentOnADesktop, LettersTypedRightAfterTheTriggerThenEnterLaunchTheAppWhichOutlivesTheHost) {
  const DesktopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  auto trigger = desktop->start({LJ_HOST_BINARY, "--trigger", "--no-start"});
  ASSERT_TRUE(desktop->hostLineWith("activator letterjump"));
  // Typed as soon as the host has the trigger, or where keys reach the overlay only from its first frame on,
  // as soon as the trigger returns: never waiting for the overlay in any other way.
  if (!c.keysBeforeTheFirstFrame) {
    const auto returned = trigger->finish(60s);
    ASSERT_EQ(returned.exitStatus, 0) << returned.err;
  }
  ASSERT_TRUE(desktop->type("zeb"));
  ASSERT_TRUE(desktop->key("Return"));
  if (c.keysBeforeTheFirstFrame) {
    const auto returned = trigger->finish(60s);
    EXPECT_EQ(returned.exitStatus, 0) << returned.err;
  }
  ASSERT_NO_FATAL_FAILURE(expectTheApplicationLaunched());
  const pid_t app = desktop->applications().launchedPid();
  ASSERT_GT(app, 0);
  std::ifstream environ("/proc/" + std::to_string(app) + "/environ");
  std::string token;
  for (std::string entry; std::getline(environ, entry, '\0');)
    if (entry.rfind("XDG_ACTIVATION_TOKEN=", 0) == 0) token = entry.substr(21);
  if (c.activationToken)
    EXPECT_FALSE(token.empty()) << "the application has no activation token";
  else
    EXPECT_EQ(token, "") << "the application has an activation token";
  desktop->quit();
  expectTheApplicationOutlivedTheHost();
}

TEST_P(ResidentOnADesktop, APointerDragFromALetterIntoItsListStartsTheAppWhichOutlivesTheHost) {
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  // On the screen before the overlay, as a mouse is.
  ASSERT_TRUE(desktop->move(desktop->width() / 2, desktop->height() / 2));
  ASSERT_NO_FATAL_FAILURE(desktop->trigger());
  ASSERT_NO_FATAL_FAILURE(desktop->launchWithThePointer());
  ASSERT_NO_FATAL_FAILURE(expectTheApplicationLaunched());
  // The launch took the overlay down.
  EXPECT_TRUE(desktop->waitUntilWindowShows(true));
  desktop->expectOverlayWindow(false, 15s);
  desktop->quit();
  expectTheApplicationOutlivedTheHost();
}

// Triggers while the overlay shows change nothing and are answered at once; none waits to show it again.
TEST_P(ResidentOnADesktop, AThousandTriggersLeaveOneOverlayAndNoBacklog) {
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  ASSERT_NO_FATAL_FAILURE(desktop->trigger());
  const std::string folder = desktop->runtimeDir() + "/letterjump";
  const int answered = desktop->asTheHostsUser([&] {
    std::vector<std::thread> senders;
    std::atomic<int> shown{0};
    for (int t = 0; t < 10; ++t)
      senders.emplace_back([&] {
        for (int i = 0; i < 100; ++i) {
          std::string answer, error;
          if (host::control::ask(folder, "trigger", 10s, &answer, &error) ==
                  host::control::AskResult::Answered &&
              answer == "shown")
            ++shown;
        }
      });
    for (auto& s : senders) s.join();
    return shown.load();
  });
  EXPECT_EQ(answered, 1000);
  ASSERT_TRUE(desktop->key("Escape"));
  EXPECT_TRUE(desktop->waitUntilWindowShows(true));
  desktop->expectOverlayWindow(false, 15s);
  // Long enough for a trigger that was kept back to have shown the overlay again.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(desktop->windowShows()) << "a queued trigger showed the overlay again";
  desktop->expectOverlayWindow(false);
  desktop->quit();
}

// The display going away, with the overlay shown or hidden, ends the host with status 1 and says so (a user
// unit starts it again).
TEST_P(ResidentOnADesktop, TheDisplayGoingAwayEndsTheHostWithStatusOne) {
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  ASSERT_NO_FATAL_FAILURE(desktop->trigger());
  desktop->end();
  const auto ended = desktop->host().finish(30s);
  EXPECT_EQ(ended.exitStatus, 1) << ended.err;
  EXPECT_NE(ended.err.find("the display went away"), std::string::npos) << ended.err;
}

TEST_P(ResidentOnADesktop, TheDisplayGoingAwayWhileHiddenEndsTheHostWithStatusOne) {
  ASSERT_NO_FATAL_FAILURE(desktop->startHost());
  ASSERT_NO_FATAL_FAILURE(desktop->trigger());
  const auto hidden = desktop->command({"--hide"});
  ASSERT_EQ(hidden.exitStatus, 0) << hidden.err;
  ASSERT_TRUE(desktop->waitUntilWindowShows(true));
  desktop->end();
  const auto ended = desktop->host().finish(30s);
  EXPECT_EQ(ended.exitStatus, 1) << ended.err;
  EXPECT_NE(ended.err.find("the display went away"), std::string::npos) << ended.err;
}

INSTANTIATE_TEST_SUITE_P(Desktops, ResidentOnADesktop, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<DesktopCase>& info) { return info.param.name; });

}  // namespace
