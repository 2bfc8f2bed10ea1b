// The interactive window on SDL's offscreen video driver: input becomes touches and activation events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "window/Interactive.h"
#include "platform/Activator.h"
#include "platform/MainQueue.h"
#include "platform/Screen.h"
#include "platform/Touch.h"
#include "platform/Window.h"

namespace {

using ljp::makeRect;

// Picks a video driver that needs no display; false when this SDL has none.
bool useHeadlessVideo() {
  for (const char* driver : {"dummy", "offscreen"}) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
      SDL_Quit();
      return true;
    }
  }
  return false;
}

class RecordingListener : public ljp::ActivationListener {
 public:
  void activatorReceiveEvent(ljp::Activator*, ljp::ActivationEvent*) override { ++activations; }
  void activatorReceiveDeactivateEvent(ljp::Activator*, ljp::ActivationEvent* event) override {
    ++deactivations;
    event->setHandled(true);
  }
  int activations{0};
  int deactivations{0};
};

class RecordingView : public ljp::View {
 public:
  using ljp::View::View;
  struct Seen {
    char phase;
    ljp::Point point;
  };
  void touchesBegan(const ljp::TouchSet& touches, const ljp::Event&) override { record('B', touches); }
  void touchesMoved(const ljp::TouchSet& touches, const ljp::Event&) override { record('M', touches); }
  void touchesEnded(const ljp::TouchSet& touches, const ljp::Event&) override { record('E', touches); }
  void touchesCancelled(const ljp::TouchSet& touches, const ljp::Event&) override { record('C', touches); }
  std::vector<Seen> seen;

 private:
  void record(char phase, const ljp::TouchSet& touches) {
    if (!touches.empty() && touches.front()) seen.push_back({phase, touches.front()->locationInView(this)});
  }
};

void pushKey(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

void pushMouse(Uint32 type, int x, int y, Uint32 state) {
  SDL_Event event{};
  event.type = type;
  if (type == SDL_MOUSEMOTION) {
    event.motion.x = x;
    event.motion.y = y;
    event.motion.state = state;
  } else {
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
  }
  SDL_PushEvent(&event);
}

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
  pushMouse(SDL_MOUSEBUTTONDOWN, 40, 60, 0);
  pushMouse(SDL_MOUSEMOTION, 100, 80, SDL_BUTTON_LMASK);
  pushMouse(SDL_MOUSEBUTTONUP, 100, 80, 0);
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
