/*
 * Runs one window through SDL's function table, from loading the library to shutting its video
 * down. `open` comes first: it sets the table, window and renderer that `resize`, `present`,
 * `poll` and `wait` use without checking, while `size`, `outputSize` and `refreshRate` also answer
 * before it. The caller's size rule is asked at opening and at each resize, with the room the
 * display has. Frames come in as cairo images and pass through one texture kept between calls;
 * SDL's events go out as `WindowEvent`s, the untaken ones dropped.
 */
#include "display/sdl/SdlWindow.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "display/WindowPlacement.h"
#include "display/sdl/SdlBackend.h"

namespace host {
namespace {

// Room left on the display for the window's title bar and border.
constexpr int kDecorationAllowance = 48;

bool isInvisibleDriver(const char* driver) {
  return ::strcasecmp(driver, "offscreen") == 0 || ::strcasecmp(driver, "dummy") == 0;
}

WindowEvent eventOf(WindowEvent::Kind kind) {
  WindowEvent event;
  event.kind = kind;
  return event;
}

WindowEvent pointer(WindowEvent::Kind kind, double x, double y) {
  WindowEvent event = eventOf(kind);
  event.x = x;
  event.y = y;
  return event;
}

// SDL gives a finger's place as a fraction of the window, 0 to 1, where the mouse comes in window
// units; `normalised` tells the two apart.
WindowEvent finger(WindowEvent::Kind kind, const SDL_TouchFingerEvent& e) {
  WindowEvent event = pointer(kind, e.x, e.y);
  event.device = static_cast<std::int64_t>(e.touchId);
  event.finger = static_cast<std::int64_t>(e.fingerId);
  event.normalised = true;
  return event;
}

WindowEvent key(const SDL_KeyboardEvent& e) {
  using Key = WindowEvent::Key;
  WindowEvent event = eventOf(WindowEvent::Kind::Key);
  event.repeat = e.repeat != 0;
  const SDL_Keycode code = e.keysym.sym;
  switch (code) {
    case SDLK_ESCAPE:
      event.key = Key::Escape;
      break;
    case SDLK_F1:
      event.key = Key::F1;
      break;
    case SDLK_UP:
      event.key = Key::Up;
      break;
    case SDLK_DOWN:
      event.key = Key::Down;
      break;
    case SDLK_LEFT:
      event.key = Key::Left;
      break;
    case SDLK_RIGHT:
      event.key = Key::Right;
      break;
    default:
      // A key that types a character has that character, unshifted, as its code; the others have the
      // scancode's flag.
      if (code >= SDLK_SPACE && code != SDLK_DELETE && !(code & SDLK_SCANCODE_MASK)) {
        // Return (13), Tab (9) and Backspace (8) lie below the space and Delete (127) is shut out
        // by name, so those leave `key` at its default.
        event.key = Key::Character;
        event.character = static_cast<char32_t>(code);
      }
      break;
  }
  return event;
}

// SDL's event as the window's own; nothing for those the window does not take.
std::optional<WindowEvent> windowEventOf(const SDL_Event& event) {
  using Kind = WindowEvent::Kind;
  switch (event.type) {
    case SDL_QUIT:
      return eventOf(Kind::Quit);
    // SDL also reports a touch screen's fingers as the mouse; those copies are left out.
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT || event.button.which == SDL_TOUCH_MOUSEID) break;
      return pointer(event.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp, event.button.x,
                     event.button.y);
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      return pointer(Kind::PointerMove, event.motion.x, event.motion.y);
    case SDL_FINGERDOWN:
      return finger(Kind::PointerDown, event.tfinger);
    case SDL_FINGERMOTION:
      return finger(Kind::PointerMove, event.tfinger);
    case SDL_FINGERUP:
      return finger(Kind::PointerUp, event.tfinger);
    case SDL_WINDOWEVENT:
      // Every window event but the loss of focus becomes `Changed`, moves and exposures included,
      // so the receiver has to look up for itself what is different.
      return eventOf(event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ? Kind::FocusLost : Kind::Changed);
    case SDL_TEXTINPUT: {
      WindowEvent text = eventOf(Kind::Text);
      text.text = event.text.text;
      return text;
    }
    case SDL_KEYDOWN:
      return key(event.key);
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<DisplayWindow> newSdlWindow() {
  return std::make_unique<SdlWindow>();
}

SdlWindow::~SdlWindow() {
  // The texture goes before its renderer, since SDL frees a renderer's textures with it. A handle
  // is set only once `sdl_` is, so an `open` that failed at any step is undone here as well.
  if (texture_) sdl_->DestroyTexture(texture_);
  if (renderer_) sdl_->DestroyRenderer(renderer_);
  if (window_) sdl_->DestroyWindow(window_);
  if (started_) sdl_->Quit();
}

bool SdlWindow::open(const SizeRule& rule) {
  std::string missing;
  sdl_ = SdlLibrary::load(&missing);
  if (!sdl_) {
    std::fprintf(stderr, "letterjump: cannot open a window: %s\n", missing.c_str());
    return false;
  }
  // Fingers are taken as fingers; SDL's copies of them as the mouse would come twice.
  sdl_->SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  if (sdl_->Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(
        stderr,
        "letterjump: cannot open a window: %s\n(no display to open it on? --headless runs without one)\n",
        sdl_->GetError());
    return false;
  }
  // Set as soon as video runs, so that the destructor shuts it down even when a later step of
  // `open` fails.
  started_ = true;
  // SDL falls back to a driver that draws into memory when it finds no display; a window nobody sees is no
  // use unless that driver was asked for by name.
  const char* driver = sdl_->GetCurrentVideoDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  // With SDL_VIDEODRIVER=dummy the dummy driver is accepted; with the variable unset the same
  // driver counts as no display.
  if (driver && isInvisibleDriver(driver) && !(requested && ::strcasecmp(requested, driver) == 0)) {
    std::fputs(
        "letterjump: cannot open a window: no display (X11 or Wayland) was found; --headless runs without "
        "one\n",
        stderr);
    return false;
  }
  // Made at its size from the start, so that nobody sees it change.
  const SDL_Point size = sizeFor(rule);
  window_ = sdl_->CreateWindow("Letterjump", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                               SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    std::fprintf(stderr, "letterjump: cannot open a window: %s\n", sdl_->GetError());
    return false;
  }
  // Without flags SDL prefers an accelerated renderer; the software one is the fallback where none
  // can be made.
  renderer_ = sdl_->CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = sdl_->CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    std::fprintf(stderr, "letterjump: cannot draw into the window: %s\n", sdl_->GetError());
    return false;
  }
  // Needs the renderer: only its output size shows whether the display is a high-density one, in
  // which case the window just made is too large.
  resize(rule);
  // `resize` kept the centre of the window as it was first placed; this centres it again at its
  // final size.
  sdl_->SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  return true;
}

int SdlWindow::displayIndex() const {
  // SDL answers with a negative number on failure; display 0 then stands in, as it does before
  // there is a window.
  int display = window_ ? sdl_->GetWindowDisplayIndex(window_) : 0;
  return display < 0 ? 0 : display;
}

ljp::Size SdlWindow::available() const {
  SDL_Rect usable{};
  // A size of 0 by 0 tells the rule that the room is unknown.
  if (sdl_->GetDisplayUsableBounds(displayIndex(), &usable) != 0 || usable.w <= 0 || usable.h <= 0)
    return {0, 0};
  // Only the height gives way: 1920x1080 usable becomes 1920x1032, and the floor of 1 holds on a
  // display lower than the allowance.
  return {double(usable.w), double(std::max(1, usable.h - kDecorationAllowance))};
}

SDL_Point SdlWindow::sizeFor(const SizeRule& rule) const {
  const ljp::Size size = rule(available());
  return {std::max(1, static_cast<int>(std::lround(size.width))),
          std::max(1, static_cast<int>(std::lround(size.height)))};
}

void SdlWindow::resize(const SizeRule& rule) {
  // The window turns about its centre.
  int x = 0, y = 0, oldWidth = 0, oldHeight = 0;
  sdl_->GetWindowPosition(window_, &x, &y);
  sdl_->GetWindowSize(window_, &oldWidth, &oldHeight);
  // Taken before the size changes, and halved as a double so that an odd width keeps its half
  // unit: 801 wide at x 100 has its centre at 500.5.
  const ljp::Point centre{x + oldWidth / 2.0, y + oldHeight / 2.0};

  const SDL_Point size = sizeFor(rule);
  const int w = size.x, h = size.y;
  sdl_->SetWindowSize(window_, w, h);
  // On a high-density display the window's size is counted in larger units than its pixels.
  int ww = 0, wh = 0, pw = 0, ph = 0;
  sdl_->GetWindowSize(window_, &ww, &wh);
  // The rule's size is meant in pixels: if 800x600 units give an output 1600 wide, the window is
  // set to 400x300 units, which is 800x600 pixels.
  if (outputSize(&pw, &ph) && ww > 0 && wh > 0 && pw > ww)
    sdl_->SetWindowSize(window_, std::max(1, w * ww / pw), std::max(1, h * wh / ph));
  keepOnDisplay(centre);
}

void SdlWindow::keepOnDisplay(ljp::Point centre) {
  SDL_Rect usable{};
  // With the display's bounds unknown the window stays where the window system put it.
  if (sdl_->GetDisplayUsableBounds(displayIndex(), &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  FrameInsets frame;
  // Not every window system says; without a frame the window's own edges are kept on the display.
  if (sdl_->GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
    frame = FrameInsets{};
  int w = 0, h = 0;
  // Read back from SDL, since the high-density step may have set another size than the rule gave.
  sdl_->GetWindowSize(window_, &w, &h);
  const ljp::Point origin = windowOriginWithin(ljp::makeRect(usable.x, usable.y, usable.w, usable.h), centre,
                                               {double(w), double(h)}, frame);
  sdl_->SetWindowPosition(window_, static_cast<int>(std::lround(origin.x)),
                          static_cast<int>(std::lround(origin.y)));
}

ljp::Size SdlWindow::size() const {
  int w = 0, h = 0;
  if (window_) sdl_->GetWindowSize(window_, &w, &h);
  return {double(w), double(h)};
}

bool SdlWindow::outputSize(int* width, int* height) const {
  return renderer_ && sdl_->GetRendererOutputSize(renderer_, width, height) == 0 && *width > 0 && *height > 0;
}

int SdlWindow::refreshRate() const {
  SDL_DisplayMode mode{};
  // Before `open` there is no function table, and some displays report a rate of 0; both get the
  // 60 below.
  if (sdl_ && sdl_->GetCurrentDisplayMode(displayIndex(), &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

bool SdlWindow::present(cairo_surface_t* surface) {
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  // The texture is made anew only when the picture's size changes. If that fails `texture_` is
  // null, so the next frame tries again and the destructor has nothing stale to free.
  if (!texture_ || textureWidth_ != w || textureHeight_ != h) {
    if (texture_) sdl_->DestroyTexture(texture_);
    // Cairo's ARGB32 and this format are both native-endian 32-bit words with alpha on top.
    texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture_) {
      std::fprintf(stderr, "letterjump: cannot draw into the window: %s\n", sdl_->GetError());
      return false;
    }
    textureWidth_ = w;
    textureHeight_ = h;
  }
  // Cairo's own stride is passed on, because its rows may be longer than four bytes a pixel.
  sdl_->UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface),
                      cairo_image_surface_get_stride(surface));
  sdl_->SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_->RenderClear(renderer_);
  // With neither rectangle given, the whole texture is stretched over the whole output, so a
  // picture of another size is scaled, not cropped.
  sdl_->RenderCopy(renderer_, texture_, nullptr, nullptr);
  sdl_->RenderPresent(renderer_);
  return true;
}

std::optional<WindowEvent> SdlWindow::poll() {
  SDL_Event event;
  // Goes past events the window does not take, so an empty result means that SDL's queue has run
  // dry.
  while (sdl_->PollEvent(&event))
    if (auto taken = windowEventOf(event)) return taken;
  return std::nullopt;
}

std::optional<WindowEvent> SdlWindow::wait(int ms) {
  SDL_Event event;
  // Takes one event at most: an empty result means either that `ms` ran out or that an event came
  // which the window does not take, so it may return early.
  if (!sdl_->WaitEventTimeout(&event, ms)) return std::nullopt;
  return windowEventOf(event);
}

}  // namespace host
