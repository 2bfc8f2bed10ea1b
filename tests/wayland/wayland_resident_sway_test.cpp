// The resident host on Wayland as a user has it: a headless sway (and GNOME's mutter) run as an unprivileged
// user, the host and its commands run as that user, keys from wtype, drags from a virtual pointer, and
// what the output shows checked in grim's pictures.
#include <gtest/gtest.h>
#include <signal.h>

#include <cairo.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DumpQueries.h"
#include "HeadlessMutter.h"
#include "HeadlessSway.h"
#include "HostProcess.h"
#include "PngFile.h"
#include "ResidentFixture.h"
#include "TempDir.h"

namespace {

using lj::test::ChildProcess;
using lj::test::HeadlessMutter;
using lj::test::HeadlessSway;
using lj::test::Json;
using lj::test::ResidentDesktop;
using namespace std::chrono_literals;

constexpr int kWidth = 1280, kHeight = 720;
using Pixel = std::array<int, 4>;
constexpr Pixel kWindowColour{0x33, 0x66, 0xcc, 255};

// A picture of the output read once, its pixels as R, G, B, A.
class Picture {
 public:
  explicit Picture(const std::string& png) : surface_(cairo_image_surface_create_from_png(png.c_str())) {}
  ~Picture() { cairo_surface_destroy(surface_); }
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  Pixel at(int x, int y) const {
    const auto* p =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_) + 4 * x;
    return {p[2], p[1], p[0], 255};
  }

 private:
  cairo_surface_t* surface_;
};

// The colour window's line that starts with `prefix`, within the limit.
bool waitForLine(ChildProcess& client, const std::string& prefix) {
  while (auto line = client.readLine(20s))
    if (line->rfind(prefix, 0) == 0) return true;
  return false;
}

// A desktop of the fixture's applications in the session user's home, and the host's environment for it.
class ResidentOnWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = HeadlessSway::missing()) GTEST_SKIP() << *why;
    sway = std::make_unique<HeadlessSway>();
    ASSERT_TRUE(sway->ok()) << sway->error();
    window = sway->start({LJ_TEST_COLOUR_WINDOW, "3366cc"});
    ASSERT_TRUE(waitForLine(*window, "shown"));
    desktop = std::make_unique<ResidentDesktop>(sway->user().file("home/desktop"));
    sway->user().giveOwnership(sway->user().file("home"));
  }
  void TearDown() override {
    if (desktop && desktop->launchedPid() > 0) ::kill(desktop->launchedPid(), SIGTERM);
  }

  std::vector<std::string> hostEnvironment() const {
    const std::string home = sway->user().file("home");
    return {"XDG_DATA_HOME=" + desktop->root + "/data", "XDG_DATA_DIRS=" + desktop->root + "/empty",
            "XDG_CACHE_HOME=" + home + "/cache", "LETTERJUMP_DEVICE_ROOT=" + home + "/device", "DISPLAY"};
  }
  std::string socket() const { return sway->user().runtimeDir() + "/letterjump/control"; }

  void startHost() {
    host = sway->start({LJ_HOST_BINARY, "--resident", "--scale", "1"}, hostEnvironment());
    for (int i = 0; i < 600 && !std::filesystem::exists(socket()); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(socket())) << host->finish(5s).err;
  }
  lj::test::ProcessResult command(const std::vector<std::string>& options) {
    std::vector<std::string> argv{LJ_HOST_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    return sway->run(argv, hostEnvironment(), 60s);
  }
  void quit() {
    auto done = command({"--quit"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(host->finish(30s).exitStatus, 0);
  }

  std::array<int, 4> pixel(int x, int y) {
    const std::string png = sway->user().file("shot.png");
    EXPECT_TRUE(sway->screenshot(png));
    return lj::test::pngPixel(png, x, y);
  }
  // Whether the centre of the output shows the window (the overlay hidden), within a few seconds.
  bool windowShows(bool wanted) {
    for (int i = 0; i < 50; ++i) {
      if ((pixel(kWidth / 2, kHeight / 2) == kWindowColour) == wanted) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::string launchedArguments() {
    for (int i = 0; i < 400 && desktop->launchedArguments().empty(); ++i) std::this_thread::sleep_for(50ms);
    return desktop->launchedArguments();
  }

  std::unique_ptr<HeadlessSway> sway;
  std::unique_ptr<ChildProcess> window, host;
  std::unique_ptr<ResidentDesktop> desktop;
};

TEST_F(ResidentOnWayland, TriggerShowsTheOverlayOverTheBlurredWindowEscapeHidesQuitEnds) {
  startHost();
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  const std::string png = sway->user().file("shot.png");
  ASSERT_TRUE(sway->screenshot(png));
  const Picture shot(png);
  ASSERT_TRUE(shot.ok());
  // The overlay over all of the output: the window's flat colour is nowhere, and behind the lists lies its
  // copy, blurred and tinted: still blue rather than the theme's grey.
  int blueish = 0, bright = 0;
  for (int y = 40; y < kHeight; y += 40)
    for (int x = 0; x < kWidth; x += 40) {
      const auto p = shot.at(x, y);
      EXPECT_NE(p, kWindowColour) << "at " << x << "," << y;
      if (p[2] > p[0] + 8) ++blueish;
    }
  EXPECT_GT(blueish, 100);
  // The strip's letters: light text on the strip along the left edge.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < 40; ++x)
      if (shot.at(x, y)[0] > 180) ++bright;
  EXPECT_GT(bright, 30);

  ASSERT_TRUE(sway->type({"-k", "Escape"}));
  EXPECT_TRUE(windowShows(true));
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  EXPECT_TRUE(windowShows(false));
  quit();
}

TEST_F(ResidentOnWayland, LettersTypedRightAfterTheTriggerThenEnterLaunchTheAppWithAToken) {
  startHost();
  // Typed as soon as the trigger returns: the overlay has the keyboard from its first frame on (keys typed
  // before it maps go to the window that had the keyboard, as on any Wayland compositor).
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  ASSERT_TRUE(sway->type({"zeb", "-k", "Return"}));
  EXPECT_EQ(launchedArguments(), "--flag\ntwo words\n");
  const pid_t app = desktop->launchedPid();
  ASSERT_GT(app, 0);
  std::ifstream environ("/proc/" + std::to_string(app) + "/environ");
  std::string token;
  for (std::string entry; std::getline(environ, entry, '\0');)
    if (entry.rfind("XDG_ACTIVATION_TOKEN=", 0) == 0) token = entry.substr(21);
  EXPECT_FALSE(token.empty()) << "the application has no activation token";
  quit();
  EXPECT_EQ(::kill(app, 0), 0) << "the application ended with the host";
}

TEST_F(ResidentOnWayland, APointerDragFromALetterIntoItsListStartsTheApp) {
  // Where the letter Z and the application in its list are, learnt from the same desktop headless.
  for (const auto& variable : hostEnvironment()) {
    const auto eq = variable.find('=');
    if (eq != std::string::npos) ::setenv(variable.substr(0, eq).c_str(), variable.substr(eq + 1).c_str(), 1);
  }
  const std::vector<std::string> screen{"--catalogue", "xdg", "--screen", "1280x720"};
  auto strip = lj::test::runScript("activate\nwait 0.4\ndump\n", screen, sway->user().file("layout"));
  const auto stripDumps = strip.dumps();
  ASSERT_FALSE(stripDumps.empty());
  const Json* letters = lj::test::findInDump(stripDumps.front(), "name", "alphabetPanel");
  ASSERT_TRUE(letters);
  int zx = -1, zy = -1;
  for (const auto& e : letters->at("subviews"))
    if (e.value("class", "") == "LJPanel" && e.value("text", "") == "Z") {
      zx = int(letters->at("frame")[0].get<double>() + e.at("center")[0].get<double>());
      zy = int(letters->at("frame")[1].get<double>() + e.at("center")[1].get<double>());
    }
  ASSERT_GE(zx, 0) << "no letter Z on the strip";
  auto list = lj::test::runScript(
      "activate\nwait 0.4\ndown " + std::to_string(zx) + " " + std::to_string(zy) + "\ndump\n", screen,
      sway->user().file("layout"));
  const auto listDumps = list.dumps();
  ASSERT_FALSE(listDumps.empty());
  const Json* sublist = lj::test::findInDump(listDumps.front(), "name", "alphabetPanelSublist");
  ASSERT_TRUE(sublist);
  const Json* entry = lj::test::findView(*sublist, "app", ResidentDesktop::kAppId);
  ASSERT_TRUE(entry) << "the application is not in Z's list";
  const int ax = int(sublist->at("frame")[0].get<double>() + entry->at("center")[0].get<double>());
  const int ay = int(sublist->at("frame")[1].get<double>() + entry->at("center")[1].get<double>());

  for (const auto& variable : hostEnvironment()) ::unsetenv(variable.substr(0, variable.find('=')).c_str());
  startHost();
  ASSERT_TRUE(sway->pointer("move 600 300"));
  ASSERT_EQ(command({"--trigger", "--no-start"}).exitStatus, 0);
  auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  ASSERT_TRUE(sway->pointer("press " + at(zx, zy)));
  ASSERT_TRUE(sway->pointer("move " + at((zx + ax) / 2, zy)));
  ASSERT_TRUE(sway->pointer("move " + at(ax, zy)));
  ASSERT_TRUE(sway->pointer("move " + at(ax, ay)));
  ASSERT_TRUE(sway->pointer("release"));
  EXPECT_EQ(launchedArguments(), "--flag\ntwo words\n");
  EXPECT_TRUE(windowShows(true)) << "the launch took the overlay down";
  quit();
}

TEST(ResidentOnMutter, TheFullscreenOverlayIsShownOnPresentationAndHidden) {
  if (auto why = HeadlessMutter::missing()) GTEST_SKIP() << *why;
  HeadlessMutter mutter;
  ASSERT_TRUE(mutter.ok()) << mutter.error();
  ResidentDesktop desktop(mutter.user().file("home/desktop"));
  mutter.user().giveOwnership(mutter.user().file("home"));
  const std::string home = mutter.user().file("home");
  const std::vector<std::string> env{
      "XDG_DATA_HOME=" + desktop.root + "/data", "XDG_DATA_DIRS=" + desktop.root + "/empty",
      "XDG_CACHE_HOME=" + home + "/cache", "LETTERJUMP_DEVICE_ROOT=" + home + "/device", "DISPLAY"};
  auto host = mutter.start({LJ_HOST_BINARY, "--resident", "--scale", "1"}, env);
  const std::string socket = mutter.user().runtimeDir() + "/letterjump/control";
  for (int i = 0; i < 600 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(std::filesystem::exists(socket)) << host->finish(5s).err;
  for (int showing = 0; showing < 2; ++showing) {
    auto shown = mutter.run({LJ_HOST_BINARY, "--trigger", "--no-start"}, env, 60s);
    EXPECT_EQ(shown.exitStatus, 0) << shown.err;
    auto hidden = mutter.run({LJ_HOST_BINARY, "--hide"}, env, 60s);
    EXPECT_EQ(hidden.exitStatus, 0) << hidden.err;
  }
  EXPECT_EQ(mutter.run({LJ_HOST_BINARY, "--quit"}, env, 60s).exitStatus, 0);
  EXPECT_EQ(host->finish(30s).exitStatus, 0);
}

}  // namespace
