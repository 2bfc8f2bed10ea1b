#include "window/Interactive.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/ShownViews.h"
#include "common/Identity.h"
#include "display/DisplayFactory.h"
#include "display/DisplayWindow.h"
#include "icons/IconDecoder.h"
#include "platform/base/MainQueue.h"
#include "platform/services/Activator.h"
#include "platform/services/Application.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "render/Renderer.h"
#include "window/KeyHelp.h"
#include "window/PointerRouter.h"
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

// The window's size for the shown screen at `scale` pixels a point, or smaller so that it fits on the
// display.
DisplayWindow::SizeRule sizeRule(const WindowGeometry& geometry, double scale) {
  return [geometry, scale](ljp::Size available) {
    const double fitted = geometry.fittedScale(scale, available);
    const ljp::Size shown = geometry.shownSize();
    return ljp::Size{shown.width * fitted, shown.height * fitted};
  };
}

// ---------------------------------------------------------------------------------------------------------
// The event loop

class InteractiveLoop {
 public:
  InteractiveLoop(DisplayWindow& window, ljp::Size screenSize, const InteractiveOptions& options)
      : window_(window),
        options_(options),
        screenSize_(screenSize),
        orientation_(options.orientation),
        geometry_(screenSize, options.orientation),
        frameInterval_(std::chrono::microseconds(1'000'000 / window.refreshRate())),
        pointers_([](ljp::TouchPhase phase,
                     ljp::Point p) { ljp::Application::sharedApplication().sendTouch(phase, p); },
                  [this](ljp::Point p) { return geometry_.isInStatusBar(p) && !statusBarCoveredAt(p); },
                  [] { ljp::Activator::sharedInstance().sendActivationEvent(kListenerName); }) {}

  int run() {
    auto last = Clock::now();
    auto nextFrame = last;
    for (long turn = 0; running_ && (options_.maxFrames <= 0 || turn < options_.maxFrames); ++turn) {
      waitForEvents(nextFrame);
      while (running_) {
        const auto event = window_.poll();
        if (!event) break;
        handle(*event);
      }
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
    if (auto event = window_.wait(static_cast<int>(ms))) handle(*event);
  }

  void advanceQueue(std::int64_t elapsedNs) {
    auto& queue = ljp::MainQueue::main();
    std::int64_t due = queue.nextDueTime();
    if (elapsedNs > 0) queue.advance(elapsedNs);
    if (due >= 0 && due <= queue.now()) dirty_ = true;
  }

  // A pointer's place on the screen: the mouse in the window's units, a finger normalised to the window.
  ljp::Point fromWindow(const WindowEvent& event) const {
    const ljp::Size window = event.normalised ? ljp::Size{1, 1} : window_.size();
    return geometry_.screenPointFromWindow({event.x, event.y}, window);
  }

  void handle(const WindowEvent& event) {
    using Kind = WindowEvent::Kind;
    const PointerRouter::Pointer pointer{event.device, event.finger};
    bool changed = false;
    switch (event.kind) {
      case Kind::Quit:
        running_ = false;
        break;
      case Kind::PointerDown:
        changed = pointers_.press(pointer, fromWindow(event));
        break;
      case Kind::PointerMove:
        changed = pointers_.move(pointer, fromWindow(event));
        break;
      case Kind::PointerUp:
        changed = pointers_.release(pointer, fromWindow(event));
        break;
      case Kind::FocusLost:
        // A finger that leaves with the focus never lifts; the toolkit hears of it as a cancelled touch.
        pointers_.cancel();
        changed = true;
        break;
      case Kind::Changed:
        changed = true;
        break;
      case Kind::Text:
        // '?' is asked for as text, since where it lies on the keyboard depends on the layout.
        if (event.text == "?") {
          showingHelp_ = !showingHelp_;
          changed = true;
        }
        break;
      case Kind::Key:
        if (!event.repeat) changed = key(event);
        break;
    }
    if (changed) dirty_ = true;
  }

  bool key(const WindowEvent& event) {
    using Key = WindowEvent::Key;
    auto& activator = ljp::Activator::sharedInstance();
    switch (event.key) {
      case Key::Escape:
        if (!activator.sendDeactivationEvent(kListenerName) && options_.closeLaunchedApp)
          options_.closeLaunchedApp();
        return true;
      case Key::F1:
        showingHelp_ = !showingHelp_;
        return true;
      case Key::Up:
        return turn(1);
      case Key::Down:
        return turn(2);
      case Key::Right:
        return turn(3);
      case Key::Left:
        return turn(4);
      case Key::Character:
        break;
      case Key::Other:
        return false;
    }
    switch (event.character) {
      case U' ':
      case U'a':
        activator.sendActivationEvent(kListenerName);
        return true;
      case U'd':
        activator.sendDeactivationEvent(kListenerName);
        return true;
      case U'q':
        running_ = false;
        return false;
      case U'1':
      case U'2':
      case U'3':
      case U'4':
        return turn(event.character - U'0');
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
    window_.resize(sizeRule(geometry_, options_.windowScale));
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
    if (!window_.outputSize(&pw, &ph)) return true;
    SurfacePtr surface = frame(pw, ph);
    if (!surface) return true;
    if (options_.frameObserver) options_.frameObserver(surface.get());
    return window_.present(surface.get());
  }

  DisplayWindow& window_;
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

  const auto window = newWindow();
  if (!window->open(sizeRule(WindowGeometry(size, checked.orientation), checked.windowScale))) return 2;
  printKeyHelp();
  return InteractiveLoop(*window, size, checked).run();
}

}  // namespace host
