// The resident host where only a Wayland compositor takes it: on a headless sway whose output changes its
// mode while the overlay shows, and on one without layer-shell, GNOME's mutter, headless and run as an
// unprivileged user, with the host and its commands run as that user, which shows the overlay as a
// fullscreen toplevel once mutter presents it, and hides it. What the host does the same on every desktop is
// tested under a headless sway, beside X11, in host_resident_desktops_test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Desktops.h"
#include "HeadlessMutter.h"
#include "ResidentFixture.h"

namespace {

using lj::test::Desktop;
using lj::test::HeadlessMutter;
using lj::test::ResidentDesktop;
using lj::test::Screenshot;
using lj::test::SwayDesktop;
using namespace std::chrono_literals;

// The overlay's output given another mode while it shows: the overlay is laid out and shown again over all of
// the new size, and the launcher activated anew for it; a hide then takes it away.
TEST(ResidentOnSway, AnOutputGivenAnotherModeWhileShownHasTheOverlayShownAgainOverItAll) {
  if (auto why = SwayDesktop::missing()) GTEST_SKIP() << *why;
  SwayDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  ASSERT_TRUE(desktop.showWindow());
  ASSERT_NO_FATAL_FAILURE(desktop.startHost());
  ASSERT_NO_FATAL_FAILURE(desktop.trigger());
  ASSERT_TRUE(desktop.hostLineWith("activator letterjump"));
  ASSERT_EQ(desktop.compositor().swaymsg({"output", "HEADLESS-1", "mode", "1024x768"}).exitStatus, 0);
  // Activated again, then on the output: the window's colour nowhere on the new size (a surface of the old
  // size leaves the bottom rows uncovered), the strip's letters along its left edge.
  ASSERT_TRUE(desktop.hostLineWith("activator letterjump")) << "the overlay was not shown again";
  auto covered = [](const Screenshot& shot) {
    if (shot.width != 1024 || shot.height != 768) return false;
    for (int y = 0; y < shot.height; y += 24)
      for (int x = 0; x < shot.width; x += 32)
        if (shot.at(x, y) == Desktop::kWindowColour) return false;
    return shot.at(1023, 767) != Desktop::kWindowColour;
  };
  Screenshot shown;
  for (int i = 0; i < 100 && !covered(shown = desktop.picture()); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(covered(shown)) << "the overlay does not cover the output's new size";
  int bright = 0;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < 40; ++x)
      if ((shown.at(x, y) >> 16 & 0xff) > 180) ++bright;
  EXPECT_GT(bright, 30) << "no letters on the strip";
  const auto hidden = desktop.command({"--hide"});
  ASSERT_EQ(hidden.exitStatus, 0) << hidden.err;
  EXPECT_TRUE(desktop.waitUntilWindowShows(true));
  desktop.quit();
}

TEST(ResidentOnMutter, TheFullscreenOverlayIsShownOnPresentationAndHidden) {
  if (auto why = HeadlessMutter::missing()) GTEST_SKIP() << *why;
  HeadlessMutter mutter;
  ASSERT_TRUE(mutter.ok()) << mutter.error();
  ResidentDesktop desktop(mutter.user().file("home/desktop"));
  mutter.user().giveOwnership(mutter.user().file("home"));
  const std::vector<std::string> env = desktop.sessionEnvironment(mutter.user().file("home"));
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
