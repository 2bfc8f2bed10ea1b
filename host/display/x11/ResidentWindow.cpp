#include "display/x11/ResidentWindow.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/LazyLibrary.h"

// Last: it brings Xlib's headers and their macros.
#include <SDL_syswm.h>

namespace host {

namespace {

// The density a display of one pixel per point has.
constexpr double kPointsPerInch = 96;

// Where the host looked for a display, for the message when it found none.
std::string displaysLookedFor() {
  std::string named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (!named.empty()) named += ", ";
    named += variable;
    if (value && *value)
      named.append("=").append(value);
    else
      named += " is not set";
  }
  return named;
}

}  // namespace

const ResidentSdl* ResidentSdl::load(std::string* error) {
  static LazyLibrary library("libSDL2-2.0.so.0");
  static const ResidentSdl functions = [] {
    ResidentSdl loaded;
#define LJ_RESIDENT_SDL_BIND(name) library.bind(loaded.name, "SDL_" #name);
    LJ_RESIDENT_SDL_FUNCTIONS(LJ_RESIDENT_SDL_BIND)
#undef LJ_RESIDENT_SDL_BIND
    library.bind(loaded.GetWindowWMInfo, "SDL_GetWindowWMInfo");
    return loaded;
  }();
  if (!library.ok()) {
    *error = "SDL cannot be loaded: " + library.error();
    return nullptr;
  }
  return &functions;
}

ResidentWindow::~ResidentWindow() {
  frame_.reset();
  if (window_) sdl_->DestroyWindow(window_);
  if (started_) sdl_->Quit();
}

bool ResidentWindow::open(std::string* error) {
  sdl_ = ResidentSdl::load(error);
  if (!sdl_) return false;
  // The picture, the shared memory and the keyboard's grab are X11's: SDL must not choose another system
  // (a Wayland session's compositor), unless the user's own SDL_VIDEODRIVER says so.
  sdl_->SetHint(SDL_HINT_VIDEODRIVER, "x11");
  sdl_->SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // SIGINT and SIGTERM end the host through its own poll, with the store's writes finished.
  sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Every frame is drawn by cairo on the processor straight into the window's pixels, which SDL hands to
  // the display (through shared memory on X11): a GL context would only add its memory and threads to a
  // process that stays resident.
  sdl_->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A launcher over the desktop must not turn the screen saver off while it waits.
  sdl_->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The first click on the overlay is a touch, not only the one that gave it the focus.
  sdl_->SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (sdl_->Init(SDL_INIT_VIDEO) != 0) {
    *error = "no display to show the launcher on (" + displaysLookedFor() + "): " + sdl_->GetError();
    return false;
  }
  started_ = true;
  // The picture, the shared memory and the keyboard's grab are X11's: SDL must be on the same display.
  const std::string name = driver();
  if (name != "x11") {
    *error = "no X display was found to show the launcher on (" + displaysLookedFor() +
             "; SDL's video driver is " + name + ")";
    return false;
  }
  DisplayOutput first;
  if (!output(0, &first)) {
    *error = std::string("the display has no output: ") + sdl_->GetError();
    return false;
  }
  window_ = sdl_->CreateWindow("Letterjump", first.x, first.y, first.width, first.height,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                                   SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    *error = std::string("cannot make the launcher's window: ") + sdl_->GetError();
    return false;
  }
  placed_ = SDL_Rect{first.x, first.y, first.width, first.height};
  return true;
}

std::string ResidentWindow::driver() const {
  const char* name = sdl_ ? sdl_->GetCurrentVideoDriver() : nullptr;
  return name ? name : "";
}

int ResidentWindow::outputCount() const {
  return std::max(0, sdl_->GetNumVideoDisplays());
}

bool ResidentWindow::output(int index, DisplayOutput* out) const {
  const int count = outputCount();
  if (count <= 0 || index >= count) return false;
  if (index < 0) {
    int x = 0, y = 0;
    sdl_->GetGlobalMouseState(&x, &y);
    index = 0;
    for (int i = 0; i < count; ++i) {
      SDL_Rect r{};
      if (sdl_->GetDisplayBounds(i, &r) == 0 && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) {
        index = i;
        break;
      }
    }
  }
  DisplayOutput o;
  o.index = index;
  SDL_Rect bounds{};
  if (sdl_->GetDisplayBounds(index, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return false;
  o.x = bounds.x;
  o.y = bounds.y;
  o.width = bounds.w;
  o.height = bounds.h;
  if (const char* name = sdl_->GetDisplayName(index)) o.name = name;
  float diagonal = 0, horizontal = 0, vertical = 0;
  if (sdl_->GetDisplayDPI(index, &diagonal, &horizontal, &vertical) == 0 && horizontal > 0)
    o.scale = std::clamp(std::round(horizontal / kPointsPerInch), 1.0, 4.0);
  *out = o;
  return true;
}

void ResidentWindow::place(const SDL_Rect& bounds) {
  // SDL waits for the window manager after each change, so a window already in place is left alone.
  if (placed_ && placed_->x == bounds.x && placed_->y == bounds.y && placed_->w == bounds.w &&
      placed_->h == bounds.h)
    return;
  sdl_->SetWindowPosition(window_, bounds.x, bounds.y);
  sdl_->SetWindowSize(window_, bounds.w, bounds.h);
  placed_ = bounds;
}

void ResidentWindow::show() {
  sdl_->ShowWindow(window_);
  shown_ = true;
}

void ResidentWindow::takeFocus() {
  sdl_->RaiseWindow(window_);
  sdl_->SetWindowInputFocus(window_);
}

void ResidentWindow::hide() {
  sdl_->HideWindow(window_);
  shown_ = false;
}

ljp::Size ResidentWindow::size() const {
  int w = 0, h = 0;
  sdl_->GetWindowSize(window_, &w, &h);
  return {double(w), double(h)};
}

cairo_surface_t* ResidentWindow::frame(std::string* error) {
  SDL_Surface* surface = sdl_->GetWindowSurface(window_);
  if (!surface || surface->w <= 0 || surface->h <= 0) {
    *error = std::string("cannot draw into the launcher's window: ") + sdl_->GetError();
    frame_.reset();
    windowSurface_ = nullptr;
    return nullptr;
  }
  // SDL makes the surface again when the window's size changes, maybe at the same address.
  if (frame_ && surface == windowSurface_ && surface->pixels == windowPixels_ &&
      cairo_image_surface_get_width(frame_.get()) == surface->w &&
      cairo_image_surface_get_height(frame_.get()) == surface->h)
    return frame_.get();
  frame_.reset();
  windowSurface_ = surface;
  windowPixels_ = surface->pixels;
  // The top byte of an XRGB word is ignored by the display, and every frame paints the whole window opaque.
  const Uint32 format = surface->format->format;
  converted_ =
      !((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && surface->pitch % 4 == 0 &&
        surface->pitch >= cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, surface->w));
  frame_.reset(converted_ ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, surface->w, surface->h)
                          : cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels),
                                                                CAIRO_FORMAT_ARGB32, surface->w, surface->h,
                                                                surface->pitch));
  if (cairo_surface_status(frame_.get()) != CAIRO_STATUS_SUCCESS) {
    *error = "cannot draw into the launcher's window: " +
             std::string(cairo_status_to_string(cairo_surface_status(frame_.get())));
    frame_.reset();
    windowSurface_ = nullptr;
    return nullptr;
  }
  return frame_.get();
}

bool ResidentWindow::present(std::string* error) {
  if (!frame_ || !windowSurface_) {
    *error = "cannot draw into the launcher's window: no frame was drawn";
    return false;
  }
  cairo_surface_flush(frame_.get());
  if (converted_ &&
      sdl_->ConvertPixels(windowSurface_->w, windowSurface_->h, SDL_PIXELFORMAT_ARGB8888,
                          cairo_image_surface_get_data(frame_.get()),
                          cairo_image_surface_get_stride(frame_.get()), windowSurface_->format->format,
                          windowSurface_->pixels, windowSurface_->pitch) != 0) {
    *error = std::string("cannot draw into the launcher's window: ") + sdl_->GetError();
    return false;
  }
  if (sdl_->UpdateWindowSurface(window_) != 0) {
    *error = std::string("cannot show the launcher's window: ") + sdl_->GetError();
    return false;
  }
  return true;
}

unsigned long ResidentWindow::x11Window() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window_ || !sdl_->GetWindowWMInfo(window_, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return info.info.x11.window;
#endif
  return 0;
}

int ResidentWindow::connectionFd() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window_ || !sdl_->GetWindowWMInfo(window_, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
    return ConnectionNumber(info.info.x11.display);
#endif
  return -1;
}

}  // namespace host
