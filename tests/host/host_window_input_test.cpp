// The interactive window's input on SDL's headless video driver: fingers beside the mouse, the status-bar
// tap, keys that turn the device and the picture, the key list, and what Escape closes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "WindowEvents.h"
#include "platform/services/Activator.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "window/Interactive.h"

namespace {

using namespace windowtest;

struct Frame {
  int width{0}, height{0};
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

class WindowInputTest : public ::testing::Test {
 protected:
  // A 120 x 90 point screen, a window of one recording view under it, the launcher's listener.
  void SetUp() override {
    if (!useHeadlessVideo()) GTEST_SKIP() << "SDL has no video driver that runs without a display";
    ljp::Screen::configureMainScreen(ljp::Size{120, 90});
    ljp::Activator::sharedInstance().registerListener(listener, "com.quenbrook.letterjump");
    window = ljp::Window::create(ljp::makeRect(0, 0, 120, 90));
    window->setHidden(false);
    window->setBackgroundColor(ljp::Color::white());
    view = std::make_shared<RecordingView>(ljp::makeRect(0, 0, 120, 90));
    window->addSubview(view);
    options.windowScale = 2;
    options.maxFrames = 400;  // Q ends it long before
  }

  // Runs the window; the events of each step are queued once the frame before them has been drawn, and Q
  // after the last. Every frame is kept.
  int run(std::vector<std::function<void()>> steps) {
    std::size_t next = 0;
    options.frameObserver = [&](cairo_surface_t* surface) {
      Frame f;
      f.width = cairo_image_surface_get_width(surface);
      f.height = cairo_image_surface_get_height(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < f.height; ++y) {
        auto row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) + y * stride);
        f.pixels.insert(f.pixels.end(), row, row + f.width);
      }
      frames.push_back(std::move(f));
      if (next < steps.size()) {
        steps[next++]();
        // Something to draw after every step, whatever the step did.
        SDL_Event expose{};
        expose.type = SDL_WINDOWEVENT;
        expose.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&expose);
      } else {
        pushKey(SDLK_q);
      }
    };
    return host::runInteractive(options);
  }

  std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
  std::shared_ptr<ljp::Window> window;
  std::shared_ptr<RecordingView> view;
  host::InteractiveOptions options;
  std::vector<Frame> frames;
};

TEST_F(WindowInputTest, FingersOfATouchScreenTouchLikeTheMouseOneAtATime) {
  ASSERT_EQ(run({[] {
              pushFinger(SDL_FINGERDOWN, 1, 0.25f, 0.5f);
              pushMouse(SDL_MOUSEBUTTONDOWN, 10, 10);  // the mouse waits for the finger to lift
              pushFinger(SDL_FINGERDOWN, 2, 0.9f, 0.9f);
              pushFinger(SDL_FINGERMOTION, 2, 0.8f, 0.8f);
              pushFinger(SDL_FINGERMOTION, 1, 0.5f, 0.5f);
              // SDL's copy of the finger as the mouse is not a second finger.
              pushMouse(SDL_MOUSEMOTION, 200, 20, SDL_TOUCH_MOUSEID);
              pushFinger(SDL_FINGERUP, 2, 0.8f, 0.8f);
              pushFinger(SDL_FINGERUP, 1, 0.75f, 0.5f);
              pushMouse(SDL_MOUSEBUTTONUP, 10, 10);
              pushMouse(SDL_MOUSEBUTTONDOWN, 100, 100);
              pushMouse(SDL_MOUSEBUTTONUP, 100, 100);
            }}),
            0);
  ASSERT_EQ(view->seen.size(), 5u);
  const char phases[] = {'B', 'M', 'E', 'B', 'E'};
  const ljp::Point points[] = {{30, 45}, {60, 45}, {90, 45}, {50, 50}, {50, 50}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(view->seen[i].phase, phases[i]) << i;
    EXPECT_EQ(view->seen[i].point, points[i]) << i;
  }
  EXPECT_EQ(listener->activations, 0);
}

TEST_F(WindowInputTest, ATapOnTheStatusBarFiresTheTriggerUnlessTheOverlayCoversIt) {
  ASSERT_EQ(run({[] {
              pushMouse(SDL_MOUSEBUTTONDOWN, 100, 10);  // 5 points from the top
              pushMouse(SDL_MOUSEBUTTONUP, 104, 12);
              pushFinger(SDL_FINGERDOWN, 1, 0.5f, 0.05f);
              pushFinger(SDL_FINGERUP, 1, 0.5f, 0.05f);
            }}),
            0);
  EXPECT_EQ(listener->activations, 2);
  EXPECT_TRUE(view->seen.empty());

  // A window above the status bar, as the launcher's overlay is, takes the touch itself.
  auto overlay = ljp::Window::create(ljp::makeRect(0, 0, 120, 90));
  overlay->setWindowLevel(ljp::kWindowLevelStatusBar + 1);
  overlay->setHidden(false);
  auto overlayView = std::make_shared<RecordingView>(ljp::makeRect(0, 0, 120, 90));
  overlay->addSubview(overlayView);
  ASSERT_EQ(run({[] {
              pushMouse(SDL_MOUSEBUTTONDOWN, 100, 10);
              pushMouse(SDL_MOUSEBUTTONUP, 100, 10);
            }}),
            0);
  EXPECT_EQ(listener->activations, 2);
  ASSERT_EQ(overlayView->seen.size(), 2u);
  EXPECT_EQ(overlayView->seen[0].point, (ljp::Point{50, 5}));
}

TEST_F(WindowInputTest, KeysTurnTheDeviceTheWindowAndWhereThePointerLands) {
  std::vector<long> told;
  options.setOrientation = [&](long o) { told.push_back(o); };
  ASSERT_EQ(run({[] { pushKey(SDLK_3); },
                 [] {
                   pushKey(SDLK_3);  // already there: nothing to tell
                   // Shown 90 x 120 points: (10, 100) as shown is (20, 10) on the screen.
                   pushMouse(SDL_MOUSEBUTTONDOWN, 20, 200);
                   pushMouse(SDL_MOUSEBUTTONUP, 20, 200);
                 },
                 [] { pushKey(SDLK_DOWN); }, [] { pushKey(SDLK_1); }}),
            0);
  EXPECT_EQ(told, (std::vector<long>{3, 2, 1}));
  ASSERT_GE(view->seen.size(), 1u);
  EXPECT_EQ(view->seen[0].point, (ljp::Point{20, 10}));

  // The window turns with the device.
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0].width, 240);
  EXPECT_EQ(frames[1].width, 180);
  EXPECT_EQ(frames[1].height, 240);
  EXPECT_EQ(frames[3].width, 240);
}

TEST_F(WindowInputTest, TheTurnedPictureShowsTheScreensCornerWhereTheUserHoldsIt) {
  auto mark = std::make_shared<ljp::View>(ljp::makeRect(0, 0, 10, 10));
  mark->setBackgroundColor(ljp::Color::black());
  window->addSubview(mark);
  ASSERT_EQ(run({[] { pushKey(SDLK_3); }, [] { pushKey(SDLK_2); }, [] { pushKey(SDLK_4); }}), 0);
  ASSERT_EQ(frames.size(), 4u);
  auto dark = [](std::uint32_t p) { return (p & 0xff) < 0x40; };
  // Upright: top left. Turned to 3, the screen's left edge is the bottom. Upside down: bottom right.
  // Turned to 4: top right.
  EXPECT_TRUE(dark(frames[0].at(5, 5)));
  EXPECT_TRUE(dark(frames[1].at(5, frames[1].height - 5)));
  EXPECT_TRUE(dark(frames[2].at(frames[2].width - 5, frames[2].height - 5)));
  EXPECT_TRUE(dark(frames[3].at(frames[3].width - 5, 5)));
  EXPECT_FALSE(dark(frames[3].at(5, 5)));
}

TEST_F(WindowInputTest, QuestionMarkShowsAndHidesTheKeyList) {
  ASSERT_EQ(run({[] { pushText("?"); }, [] { pushText("a"); }, [] { pushText("?"); }}), 0);
  ASSERT_EQ(frames.size(), 4u);
  // The list is drawn dark over the white screen, at its middle.
  auto centre = [](const Frame& f) { return f.at(f.width / 2, f.height / 2) & 0xff; };
  EXPECT_EQ(centre(frames[0]), 0xffu);
  EXPECT_LT(centre(frames[1]), 0x80u);
  EXPECT_EQ(frames[2].pixels, frames[1].pixels);
  EXPECT_EQ(frames[3].pixels, frames[0].pixels);
}

TEST_F(WindowInputTest, EscapeClosesTheLaunchedAppOnlyWhenTheLauncherHadNothingToBackOutOf) {
  int closed = 0;
  options.closeLaunchedApp = [&] {
    ++closed;
    return true;
  };
  ASSERT_EQ(run({[] { pushKey(SDLK_ESCAPE); }, [this] { listener->handlesDeactivation = false; },
                 [] {
                   pushKey(SDLK_ESCAPE);
                   pushKey(SDLK_d);
                 }}),
            0);
  EXPECT_EQ(listener->deactivations, 3);
  EXPECT_EQ(closed, 1);
}

TEST_F(WindowInputTest, DrawsOnlyWhenSomethingChangesButEveryFrameWhileAnAnimationRuns) {
  int drawn = 0;
  options.frameObserver = [&](cairo_surface_t*) { ++drawn; };
  options.maxFrames = 4;  // idle turns
  ASSERT_EQ(host::runInteractive(options), 0);
  EXPECT_EQ(drawn, 1);

  // A fade of a third of a second, drawn at the display's rate: far more than one frame, far fewer than the
  // loop's turns would be if it spun.
  drawn = 0;
  ljp::View::animateWithDuration(0.3, [this] { view->setAlpha(0); });
  options.maxFrames = 30;
  ASSERT_EQ(host::runInteractive(options), 0);
  EXPECT_GE(drawn, 5);
  EXPECT_LE(drawn, 40);
}

}  // namespace
