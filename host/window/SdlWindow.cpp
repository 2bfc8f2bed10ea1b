#include "window/SdlWindow.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {
namespace {

// Room left on the display for the window's title bar and border.
constexpr int kDecorationAllowance = 48;

bool isInvisibleDriver(const char* driver) {
  return ::strcasecmp(driver, "offscreen") == 0 || ::strcasecmp(driver, "dummy") == 0;
}

}  // namespace

SdlWindow::~SdlWindow() {
  if (texture_) sdl_->DestroyTexture(texture_);
  if (renderer_) sdl_->DestroyRenderer(renderer_);
  if (window_) sdl_->DestroyWindow(window_);
  if (started_) sdl_->Quit();
}

bool SdlWindow::open(const WindowGeometry& geometry, double scale) {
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
  started_ = true;
  // SDL falls back to a driver that draws into memory when it finds no display; a window nobody sees is no
  // use unless that driver was asked for by name.
  const char* driver = sdl_->GetCurrentVideoDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (driver && isInvisibleDriver(driver) && !(requested && ::strcasecmp(requested, driver) == 0)) {
    std::fputs(
        "letterjump: cannot open a window: no display (X11 or Wayland) was found; --headless runs without "
        "one\n",
        stderr);
    return false;
  }
  // Made at its size from the start, so that nobody sees it change.
  const SDL_Point size = sizeFor(geometry, scale);
  window_ = sdl_->CreateWindow("Letterjump", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                               SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    std::fprintf(stderr, "letterjump: cannot open a window: %s\n", sdl_->GetError());
    return false;
  }
  renderer_ = sdl_->CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = sdl_->CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    std::fprintf(stderr, "letterjump: cannot draw into the window: %s\n", sdl_->GetError());
    return false;
  }
  fit(geometry, scale);
  sdl_->SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  return true;
}

int SdlWindow::displayIndex() const {
  int display = window_ ? sdl_->GetWindowDisplayIndex(window_) : 0;
  return display < 0 ? 0 : display;
}

ljp::Size SdlWindow::available() const {
  SDL_Rect usable{};
  if (sdl_->GetDisplayUsableBounds(displayIndex(), &usable) != 0 || usable.w <= 0 || usable.h <= 0)
    return {0, 0};
  return {double(usable.w), double(std::max(1, usable.h - kDecorationAllowance))};
}

SDL_Point SdlWindow::sizeFor(const WindowGeometry& geometry, double scale) const {
  const double fitted = geometry.fittedScale(scale, available());
  const ljp::Size shown = geometry.shownSize();
  return {std::max(1, static_cast<int>(std::lround(shown.width * fitted))),
          std::max(1, static_cast<int>(std::lround(shown.height * fitted)))};
}

void SdlWindow::fit(const WindowGeometry& geometry, double scale) {
  // The window turns about its centre.
  int x = 0, y = 0, oldWidth = 0, oldHeight = 0;
  sdl_->GetWindowPosition(window_, &x, &y);
  sdl_->GetWindowSize(window_, &oldWidth, &oldHeight);
  const ljp::Point centre{x + oldWidth / 2.0, y + oldHeight / 2.0};

  const SDL_Point size = sizeFor(geometry, scale);
  const int w = size.x, h = size.y;
  sdl_->SetWindowSize(window_, w, h);
  // On a high-density display the window's size is counted in larger units than its pixels.
  int ww = 0, wh = 0, pw = 0, ph = 0;
  sdl_->GetWindowSize(window_, &ww, &wh);
  if (outputSize(&pw, &ph) && ww > 0 && wh > 0 && pw > ww)
    sdl_->SetWindowSize(window_, std::max(1, w * ww / pw), std::max(1, h * wh / ph));
  keepOnDisplay(centre);
}

void SdlWindow::keepOnDisplay(ljp::Point centre) {
  SDL_Rect usable{};
  if (sdl_->GetDisplayUsableBounds(displayIndex(), &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  FrameInsets frame;
  // Not every window system says; without a frame the window's own edges are kept on the display.
  if (sdl_->GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
    frame = FrameInsets{};
  int w = 0, h = 0;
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
  if (sdl_ && sdl_->GetCurrentDisplayMode(displayIndex(), &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

bool SdlWindow::present(cairo_surface_t* surface) {
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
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
  sdl_->UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface),
                      cairo_image_surface_get_stride(surface));
  sdl_->SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_->RenderClear(renderer_);
  // Letterboxed where the window manager gave the window another shape (a tiling one fills the output with
  // it): the picture keeps its aspect, the bars are black.
  int pw = 0, ph = 0;
  SDL_Rect target{0, 0, w, h};
  if (outputSize(&pw, &ph)) {
    const ljp::Rect box = WindowGeometry::fitCentred({double(w), double(h)}, {double(pw), double(ph)});
    target = {static_cast<int>(std::lround(box.origin.x)), static_cast<int>(std::lround(box.origin.y)),
              static_cast<int>(std::lround(box.size.width)), static_cast<int>(std::lround(box.size.height))};
  }
  sdl_->RenderCopy(renderer_, texture_, nullptr, &target);
  sdl_->RenderPresent(renderer_);
  return true;
}

}  // namespace host
