// The interactive window on SDL's offscreen video driver: input becomes touches and activation events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "WindowEvents.h"
#include "platform/base/MainQueue.h"
#include "platform/services/Activator.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Touch.h"
#include "platform/toolkit/Window.h"
#include "window/Interactive.h"

namespace {

using ljp::makeRect;
using namespace windowtest;

TEST(RenderInteractiveTest, RunsFramesAndQuitsWithZero) {
  if (!useHeadlessVideo()) GTEST_SKIP() << "SDL has no video driver that runs without a display";
  ljp::Screen::configureMainScreen(ljp::Size{120, 90});
  auto window = ljp::Window::create(makeRect(0, 0, 120, 90));
  window->setHidden(false);
  window->setBackgroundColor(ljp::Color::white());

  host::InteractiveOptions options;
  options.maxFrames = 5;
  EXPECT_EQ(host::runInteractive(options), 0);
  // The main queue follows the wall clock.
  EXPECT_GT(ljp::MainQueue::main().now(), 0);
}

TEST(RenderInteractiveTest, KeysSendActivationEventsAndTheMouseTouchesInScreenPoints) {
  if (!useHeadlessVideo()) GTEST_SKIP() << "SDL has no video driver that runs without a display";
  ljp::Screen::configureMainScreen(ljp::Size{120, 90});
  auto listener = std::make_shared<RecordingListener>();
  ljp::Activator::sharedInstance().registerListener(listener, "com.quenbrook.letterjump");
  auto window = ljp::Window::create(makeRect(0, 0, 120, 90));
  window->setHidden(false);
  auto view = std::make_shared<RecordingView>(makeRect(0, 0, 120, 90));
  window->addSubview(view);

  // The events wait in SDL's queue until the window's loop reads them.
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  pushKey(SDLK_SPACE);
  pushKey(SDLK_a);
  pushMouse(SDL_MOUSEBUTTONDOWN, 40, 60);
  pushMouse(SDL_MOUSEMOTION, 100, 80);
  pushMouse(SDL_MOUSEBUTTONUP, 100, 80);
  pushKey(SDLK_ESCAPE);
  pushKey(SDLK_q);

  host::InteractiveOptions options;
  options.windowScale = 2;
  options.maxFrames = 1000;  // Q ends it long before
  EXPECT_EQ(host::runInteractive(options), 0);

  EXPECT_EQ(listener->activations, 2);
  EXPECT_EQ(listener->deactivations, 1);
  ASSERT_EQ(view->seen.size(), 3u);
  EXPECT_EQ(view->seen[0].phase, 'B');
  EXPECT_EQ(view->seen[0].point, (ljp::Point{20, 30}));
  EXPECT_EQ(view->seen[1].phase, 'M');
  EXPECT_EQ(view->seen[1].point, (ljp::Point{50, 40}));
  EXPECT_EQ(view->seen[2].phase, 'E');
}

TEST(RenderInteractiveTest, FailsWithTwoWithoutADisplayOrAScreen) {
  setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
  host::InteractiveOptions options;
  options.maxFrames = 1;
  EXPECT_EQ(host::runInteractive(options), 2);

  // With no display SDL would fall back to drawing into memory: an invisible window is refused too, unless
  // that driver is asked for by name.
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  bool fallsBack = true;
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    std::string driver = SDL_GetCurrentVideoDriver();
    fallsBack = driver == "offscreen" || driver == "dummy";
    SDL_Quit();
  }
  if (fallsBack) {
    EXPECT_EQ(host::runInteractive(options), 2);
  }

  if (!useHeadlessVideo()) return;
  ljp::Screen::configureMainScreen(std::nullopt);
  EXPECT_EQ(host::runInteractive(options), 2);
}

}  // namespace
