#include "window/Interactive.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "LetterjumpIdentity.h"
#include "platform/Activator.h"
#include "platform/Application.h"
#include "platform/MainQueue.h"
#include "platform/Screen.h"
#include "platform/Window.h"
#include "render/Renderer.h"

namespace host {
namespace {

constexpr const char* kListenerName = lj::kListenerName;
constexpr auto kFrameInterval = std::chrono::microseconds(16'667);
// While nothing moves the window only wakes this often, in case a block falls due.
constexpr auto kIdleInterval = std::chrono::milliseconds(100);

void printKeyHelp() {
  std::fputs(
      "letterjump: the home screen is open in a window.\n"
      "  mouse            press, drag and release: one finger on the screen\n"
      "  Space or A       activate the launcher\n"
      "  Escape or D      deactivate it\n"
      "  Q or close       quit\n",
      stderr);
}

// Whether any visible view is in the middle of an alpha animation, so the window must keep drawing.
bool isAnimating(const ljp::View& view) {
  if (view.isHidden()) return false;
  if (view.presentationAlpha() != view.alpha()) return true;
  for (const auto& subview : view.subviews())
    if (subview && isAnimating(*subview)) return true;
  return false;
}

bool anythingAnimating() {
  for (const auto& window : ljp::Window::allWindows())
    if (window && isAnimating(*window)) return true;
  return false;
}

bool isInvisibleDriver(const char* driver) {
  return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

struct SdlSession {
  ~SdlSession() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  SDL_Window* window{nullptr};
  SDL_Renderer* renderer{nullptr};
  SDL_Texture* texture{nullptr};
  int textureWidth{0}, textureHeight{0};
};

class InteractiveLoop {
 public:
  InteractiveLoop(SdlSession& sdl, ljp::Size screenSize) : sdl_(sdl), screenSize_(screenSize) {}

  int run(long maxFrames) {
    auto last = std::chrono::steady_clock::now();
    auto nextFrame = last;
    for (long turn = 0; running_ && (maxFrames <= 0 || turn < maxFrames); ++turn) {
      waitForEvents(nextFrame);
      SDL_Event event;
      while (SDL_PollEvent(&event)) handle(event);
      if (!running_) break;

      auto now = std::chrono::steady_clock::now();
      advanceQueue(std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count());
      last = now;
      // One more frame after an animation ends, to show where it came to rest.
      const bool animating = anythingAnimating();
      if (animating || animating_) dirty_ = true;
      animating_ = animating;
      if (dirty_ && now >= nextFrame) {
        if (!draw()) return 2;
        dirty_ = false;
        nextFrame = now + kFrameInterval;
      }
    }
    return 0;
  }

 private:
  void waitForEvents(std::chrono::steady_clock::time_point nextFrame) {
    auto now = std::chrono::steady_clock::now();
    auto until = dirty_ ? nextFrame : now + kIdleInterval;
    std::int64_t due = ljp::MainQueue::main().nextDueTime();
    if (due >= 0) {
      auto inQueue = std::chrono::nanoseconds(due - ljp::MainQueue::main().now());
      if (now + inQueue < until)
        until = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(inQueue);
    }
    long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
    if (ms <= 0) return;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms))) handle(event);
  }

  void advanceQueue(std::int64_t elapsedNs) {
    auto& queue = ljp::MainQueue::main();
    std::int64_t due = queue.nextDueTime();
    if (elapsedNs > 0) queue.advance(elapsedNs);
    if (due >= 0 && due <= queue.now()) dirty_ = true;
  }

  ljp::Point screenPoint(int x, int y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_.window, &w, &h);
    if (w <= 0 || h <= 0) return {double(x), double(y)};
    return {x * screenSize_.width / w, y * screenSize_.height / h};
  }

  void touch(ljp::TouchPhase phase, int x, int y) {
    ljp::Application::sharedApplication().sendTouch(phase, screenPoint(x, y));
    dirty_ = true;
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        running_ = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && !pressed_) {
          pressed_ = true;
          touch(ljp::TouchPhase::Began, event.button.x, event.button.y);
        }
        break;
      case SDL_MOUSEMOTION:
        if (pressed_) touch(ljp::TouchPhase::Moved, event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && pressed_) {
          pressed_ = false;
          touch(ljp::TouchPhase::Ended, event.button.x, event.button.y);
        }
        break;
      case SDL_WINDOWEVENT:
        // A finger that leaves with the focus never lifts; the toolkit hears of it as a cancelled touch.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && pressed_) {
          pressed_ = false;
          int x = 0, y = 0;
          SDL_GetMouseState(&x, &y);
          touch(ljp::TouchPhase::Cancelled, x, y);
        }
        dirty_ = true;
        break;
      case SDL_KEYDOWN:
        if (!event.key.repeat) key(event.key.keysym.sym);
        break;
      default:
        break;
    }
  }

  void key(SDL_Keycode code) {
    switch (code) {
      case SDLK_SPACE:
      case SDLK_a:
        ljp::Activator::sharedInstance().sendActivationEvent(kListenerName);
        dirty_ = true;
        break;
      case SDLK_ESCAPE:
      case SDLK_d:
        ljp::Activator::sharedInstance().sendDeactivationEvent(kListenerName);
        dirty_ = true;
        break;
      case SDLK_q:
        running_ = false;
        break;
      default:
        break;
    }
  }

  bool draw() {
    int pw = 0, ph = 0;
    if (SDL_GetRendererOutputSize(sdl_.renderer, &pw, &ph) != 0 || pw <= 0 || ph <= 0) return true;
    // Drawn at the output's own resolution, so a high-density display gets sharp text.
    double scale = std::min(pw / screenSize_.width, ph / screenSize_.height);
    SurfacePtr surface = renderScreenSurface(scale);
    if (!surface) return true;
    int w = cairo_image_surface_get_width(surface.get()), h = cairo_image_surface_get_height(surface.get());
    if (!sdl_.texture || sdl_.textureWidth != w || sdl_.textureHeight != h) {
      if (sdl_.texture) SDL_DestroyTexture(sdl_.texture);
      // Cairo's ARGB32 and this format are both native-endian 32-bit words with alpha on top.
      sdl_.texture =
          SDL_CreateTexture(sdl_.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (!sdl_.texture) {
        std::fprintf(stderr, "letterjump: cannot draw into the window: %s\n", SDL_GetError());
        return false;
      }
      sdl_.textureWidth = w;
      sdl_.textureHeight = h;
    }
    SDL_UpdateTexture(sdl_.texture, nullptr, cairo_image_surface_get_data(surface.get()),
                      cairo_image_surface_get_stride(surface.get()));
    SDL_SetRenderDrawColor(sdl_.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl_.renderer);
    SDL_RenderCopy(sdl_.renderer, sdl_.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl_.renderer);
    return true;
  }

  SdlSession& sdl_;
  ljp::Size screenSize_;
  bool running_{true};
  bool pressed_{false};
  bool dirty_{true};
  bool animating_{false};
};

}  // namespace

int runInteractive(const InteractiveOptions& options) {
  auto screen = ljp::Screen::mainScreen();
  if (!screen || screen->bounds().size.width < 1 || screen->bounds().size.height < 1) {
    std::fputs("letterjump: the window shows the main screen, and this device has none (see --screen)\n",
               stderr);
    return 2;
  }
  const ljp::Size size = screen->bounds().size;
  const double scale =
      options.windowScale > 0 && std::isfinite(options.windowScale) ? options.windowScale : 1.0;

  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(
        stderr,
        "letterjump: cannot open a window: %s\n(no display to open it on? --headless runs without one)\n",
        SDL_GetError());
    return 2;
  }
  SdlSession sdl;
  // SDL falls back to a driver that draws into memory when it finds no display; a window nobody sees is no
  // use unless that driver was asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && isInvisibleDriver(driver) && !(requested && SDL_strcasecmp(requested, driver) == 0)) {
    std::fputs(
        "letterjump: cannot open a window: no display (X11 or Wayland) was found; --headless runs without "
        "one\n",
        stderr);
    return 2;
  }
  sdl.window = SDL_CreateWindow("Letterjump", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                static_cast<int>(std::lround(size.width * scale)),
                                static_cast<int>(std::lround(size.height * scale)), SDL_WINDOW_ALLOW_HIGHDPI);
  if (!sdl.window) {
    std::fprintf(stderr, "letterjump: cannot open a window: %s\n", SDL_GetError());
    return 2;
  }
  sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl.renderer) {
    std::fprintf(stderr, "letterjump: cannot draw into the window: %s\n", SDL_GetError());
    return 2;
  }
  printKeyHelp();
  return InteractiveLoop(sdl, size).run(options.maxFrames);
}

}  // namespace host
