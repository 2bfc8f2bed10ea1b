#include "window/Interactive.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/ShownViews.h"
#include "catalogue/IconDecoder.h"
#include "common/Identity.h"
#include "platform/base/MainQueue.h"
#include "platform/services/Activator.h"
#include "platform/services/Application.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "render/Renderer.h"
#include "window/KeyHelp.h"
#include "window/PointerRouter.h"
#include "window/SdlWindow.h"
#include "window/WindowGeometry.h"

// Sections: the event loop (waiting, input, keys); drawing a frame; opening the window.

namespace host {
namespace {

constexpr const char* kListenerName = lj::kListenerName;
// Nothing moves and nothing falls due: the loop still wakes this often, so that the clock never lags far.
constexpr auto kIdleInterval = std::chrono::milliseconds(250);

using Clock = std::chrono::steady_clock;

// Whether a shown window above the status bar covers that point of the screen, so the status bar is hidden
// there.
bool statusBarCoveredAt(ljp::Point screen) {
  for (const auto& window : ljp::Window::allWindows())
    if (window && !window->isHidden() && window->windowLevel() > ljp::kWindowLevelStatusBar &&
        ljp::rectContainsPoint(window->frame(), screen))
      return true;
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// The event loop

class InteractiveLoop {
 public:
  InteractiveLoop(SdlWindow& sdl, ljp::Size screenSize, const InteractiveOptions& options)
      : sdl_(sdl),
        options_(options),
        screenSize_(screenSize),
        orientation_(options.orientation),
        geometry_(screenSize, options.orientation),
        frameInterval_(std::chrono::microseconds(1'000'000 / sdl.refreshRate())),
        pointers_([](ljp::TouchPhase phase,
                     ljp::Point p) { ljp::Application::sharedApplication().sendTouch(phase, p); },
                  [this](ljp::Point p) { return geometry_.isInStatusBar(p) && !statusBarCoveredAt(p); },
                  [] { ljp::Activator::sharedInstance().sendActivationEvent(kListenerName); }) {}

  int run() {
    auto last = Clock::now();
    auto nextFrame = last;
    for (long turn = 0; running_ && (options_.maxFrames <= 0 || turn < options_.maxFrames); ++turn) {
      waitForEvents(nextFrame);
      SDL_Event event;
      while (running_ && sdl_.library().PollEvent(&event)) handle(event);
      if (!running_) break;
      if (options_.poll && options_.poll()) dirty_ = true;

      // Icons decoded since the last turn are taken without waiting: a frame never waits for a picture.
      if (IconDecoder::shared().collect()) dirty_ = true;
      if (options_.eachTurn) options_.eachTurn();
      auto now = Clock::now();
      advanceQueue(std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count());
      last = now;
      // One more frame after an animation ends, to show where it came to rest.
      const bool animating = anyShownViewAnimating();
      if (animating || animating_) dirty_ = true;
      animating_ = animating;
      if (dirty_ && now >= nextFrame) {
        if (!draw()) return 2;
        dirty_ = false;
        nextFrame = now + frameInterval_;
      }
    }
    return 0;
  }

 private:
  void waitForEvents(Clock::time_point nextFrame) {
    auto now = Clock::now();
    // While an animation runs the next frame is due at the display's rate, whether or not input comes.
    auto until = dirty_ || animating_ ? nextFrame : now + kIdleInterval;
    // While icons are being decoded, their answers are looked for at the display's rate.
    if (IconDecoder::shared().pending() && now + frameInterval_ < until) until = now + frameInterval_;
    std::int64_t due = ljp::MainQueue::main().nextDueTime();
    if (due >= 0) {
      auto inQueue = std::chrono::nanoseconds(due - ljp::MainQueue::main().now());
      if (now + inQueue < until) until = now + std::chrono::duration_cast<Clock::duration>(inQueue);
    }
    // Rounded up: a wait cut to nothing would spin until the moment came.
    long ms = static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
    if (ms <= 0) return;
    SDL_Event event;
    if (sdl_.library().WaitEventTimeout(&event, static_cast<int>(ms))) handle(event);
  }

  void advanceQueue(std::int64_t elapsedNs) {
    auto& queue = ljp::MainQueue::main();
    std::int64_t due = queue.nextDueTime();
    if (elapsedNs > 0) queue.advance(elapsedNs);
    if (due >= 0 && due <= queue.now()) dirty_ = true;
  }

  ljp::Point fromWindow(int x, int y) const {
    return geometry_.screenPointFromWindow({double(x), double(y)}, sdl_.size());
  }
  ljp::Point fromFinger(float x, float y) const {
    // A touch screen reports its fingers normalised to the window, 0 to 1 across each side.
    const ljp::Size size = sdl_.size();
    if (!(size.width > 0) || !(size.height > 0)) return geometry_.screenPointFromWindow({x, y}, {1, 1});
    return geometry_.screenPointFromWindow({x * size.width, y * size.height}, size);
  }
  static PointerRouter::Pointer finger(const SDL_TouchFingerEvent& e) {
    return {static_cast<std::int64_t>(e.touchId), static_cast<std::int64_t>(e.fingerId)};
  }

  void handle(const SDL_Event& event) {
    bool changed = false;
    switch (event.type) {
      case SDL_QUIT:
        running_ = false;
        break;
      // SDL also reports a touch screen's fingers as the mouse; those copies are left out.
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
          changed = pointers_.press(PointerRouter::kMouse, fromWindow(event.button.x, event.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID)
          changed = pointers_.move(PointerRouter::kMouse, fromWindow(event.motion.x, event.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
          changed = pointers_.release(PointerRouter::kMouse, fromWindow(event.button.x, event.button.y));
        break;
      case SDL_FINGERDOWN:
        changed = pointers_.press(finger(event.tfinger), fromFinger(event.tfinger.x, event.tfinger.y));
        break;
      case SDL_FINGERMOTION:
        changed = pointers_.move(finger(event.tfinger), fromFinger(event.tfinger.x, event.tfinger.y));
        break;
      case SDL_FINGERUP:
        changed = pointers_.release(finger(event.tfinger), fromFinger(event.tfinger.x, event.tfinger.y));
        break;
      case SDL_WINDOWEVENT:
        // A finger that leaves with the focus never lifts; the toolkit hears of it as a cancelled touch.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pointers_.cancel();
        changed = true;
        break;
      case SDL_TEXTINPUT:
        // '?' is asked for as text, since where it lies on the keyboard depends on the layout.
        if (std::strcmp(event.text.text, "?") == 0) {
          showingHelp_ = !showingHelp_;
          changed = true;
        }
        break;
      case SDL_KEYDOWN:
        if (!event.key.repeat) changed = key(event.key.keysym.sym);
        break;
      default:
        break;
    }
    if (changed) dirty_ = true;
  }

  bool key(SDL_Keycode code) {
    auto& activator = ljp::Activator::sharedInstance();
    switch (code) {
      case SDLK_SPACE:
      case SDLK_a:
        activator.sendActivationEvent(kListenerName);
        return true;
      case SDLK_ESCAPE:
        if (!activator.sendDeactivationEvent(kListenerName) && options_.closeLaunchedApp)
          options_.closeLaunchedApp();
        return true;
      case SDLK_d:
        activator.sendDeactivationEvent(kListenerName);
        return true;
      case SDLK_F1:
        showingHelp_ = !showingHelp_;
        return true;
      case SDLK_q:
        running_ = false;
        return false;
      case SDLK_1:
      case SDLK_UP:
        return turn(1);
      case SDLK_2:
      case SDLK_DOWN:
        return turn(2);
      case SDLK_3:
      case SDLK_RIGHT:
        return turn(3);
      case SDLK_4:
      case SDLK_LEFT:
        return turn(4);
      default:
        return false;
    }
  }

  bool turn(long orientation) {
    // Compared with what the host reports, which may be a value the picture shows upright.
    if (orientation == orientation_) return false;
    orientation_ = orientation;
    // A finger on the glass cannot follow the picture round.
    pointers_.cancel();
    geometry_ = WindowGeometry(screenSize_, orientation);
    if (options_.setOrientation) options_.setOrientation(orientation);
    sdl_.fit(geometry_, options_.windowScale);
    return true;
  }

  // -------------------------------------------------------------------------------------------------------
  // Drawing a frame

  // The screen drawn at the output's own resolution, so a high-density display gets sharp text, and turned
  // as the user holds the device.
  SurfacePtr frame(int outputWidth, int outputHeight) {
    const ljp::Size shown = geometry_.shownSize();
    const double scale = std::min(outputWidth / shown.width, outputHeight / shown.height);
    SurfacePtr picture = renderScreenSurface(scale);
    if (!picture) return nullptr;
    SurfacePtr result;
    if (geometry_.orientation() == 1) {
      result = std::move(picture);
    } else {
      const int pw = cairo_image_surface_get_width(picture.get());
      const int ph = cairo_image_surface_get_height(picture.get());
      const bool quarter = geometry_.isQuarterTurn();
      result.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, quarter ? ph : pw, quarter ? pw : ph));
      cairo_t* cr = cairo_create(result.get());
      cairo_matrix_t m = geometry_.pictureToShown(pw, ph);
      cairo_set_matrix(cr, &m);
      cairo_set_source_surface(cr, picture.get(), 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
    if (showingHelp_) {
      cairo_t* cr = cairo_create(result.get());
      drawKeyHelp(cr, shown, scale);
      cairo_destroy(cr);
    }
    cairo_surface_flush(result.get());
    return result;
  }

  bool draw() {
    int pw = 0, ph = 0;
    if (!sdl_.outputSize(&pw, &ph)) return true;
    SurfacePtr surface = frame(pw, ph);
    if (!surface) return true;
    if (options_.frameObserver) options_.frameObserver(surface.get());
    return sdl_.present(surface.get());
  }

  SdlWindow& sdl_;
  const InteractiveOptions& options_;
  ljp::Size screenSize_;
  long orientation_;
  WindowGeometry geometry_;
  Clock::duration frameInterval_;
  PointerRouter pointers_;
  bool running_{true};
  bool dirty_{true};
  bool animating_{false};
  bool showingHelp_{false};
};

void printKeyHelp() {
  std::fprintf(stderr,
               "letterjump: the home screen is open in a window. The mouse, or a finger on a touch screen, "
               "is one finger on the glass.\n%s\n",
               kKeyHelpText);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Opening the window

int runInteractive(const InteractiveOptions& options) {
  auto screen = ljp::Screen::mainScreen();
  if (!screen || screen->bounds().size.width < 1 || screen->bounds().size.height < 1) {
    std::fputs("letterjump: the window shows the main screen, and this device has none (see --screen)\n",
               stderr);
    return 2;
  }
  const ljp::Size size = screen->bounds().size;
  InteractiveOptions checked = options;
  if (!(checked.windowScale > 0) || !std::isfinite(checked.windowScale)) checked.windowScale = 2.0;

  SdlWindow sdl;
  if (!sdl.open(WindowGeometry(size, checked.orientation), checked.windowScale)) return 2;
  printKeyHelp();
  return InteractiveLoop(sdl, size, checked).run();
}

}  // namespace host
