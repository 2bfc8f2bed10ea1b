// The resident host's window on the display through SDL: borderless, above every other window, covering one
// output, unmapped while the overlay is away. It also says which outputs there are, where the pointer is and
// how dense the display is, and which descriptor SDL's display connection reads from, so that the host can
// sleep in one poll.
#pragma once

#include <SDL.h>
#include <cairo.h>

#include <optional>
#include <string>

#include "platform/base/Geometry.h"

struct SDL_SysWMinfo;

namespace host {

struct ResidentSdl;

class ResidentWindow {
 public:
  // One output of the display: its place and size in SDL's units, and its pixels per point from its DPI.
  struct Output {
    int index{0};
    SDL_Rect bounds{};
    double dpiScale{1};
  };

  ResidentWindow() = default;
  ~ResidentWindow();
  ResidentWindow(const ResidentWindow&) = delete;
  ResidentWindow& operator=(const ResidentWindow&) = delete;

  // Starts SDL's video on the display and makes the hidden window. False, with the reason, when there is no
  // display (X11 or Wayland) or no window can be made.
  bool open(std::string* error);
  // "x11", "wayland", ...
  std::string driver() const;
  bool isX11() const;

  int outputCount() const;
  // The output `index`, or, with index -1, the one the pointer is on (the first when it is on none).
  bool output(int index, Output* out) const;

  // Covers that output; the window keeps its place while hidden.
  void place(const SDL_Rect& bounds);
  // Maps the window above the others and gives it the keyboard's focus.
  void show();
  void hide();
  bool shown() const { return shown_; }

  // The window's size in the units its mouse positions come in.
  ljp::Size size() const;
  // Shows an ARGB32 picture filling the window; false, with the reason, when it cannot.
  bool present(cairo_surface_t* surface, std::string* error);
  // The window's size in pixels; false while it has none.
  bool outputSize(int* width, int* height) const;

  // The descriptor SDL reads the display connection from; -1 when it cannot be known.
  int connectionFd() const;
  // SDL's functions; only once open() has succeeded.
  const ResidentSdl& sdl() const { return *sdl_; }

 private:
  const ResidentSdl* sdl_{nullptr};
  bool started_{false};
  bool shown_{false};
  std::optional<SDL_Rect> placed_;
  SDL_Window* window_{nullptr};
  SDL_Renderer* renderer_{nullptr};
  SDL_Texture* texture_{nullptr};
  int textureWidth_{0}, textureHeight_{0};
};

// clang-format off
#define LJ_RESIDENT_SDL_FUNCTIONS(X) \
  X(CreateRenderer) \
  X(CreateTexture) \
  X(CreateWindow) \
  X(DestroyRenderer) \
  X(DestroyTexture) \
  X(DestroyWindow) \
  X(GetCurrentVideoDriver) \
  X(GetDisplayBounds) \
  X(GetDisplayDPI) \
  X(GetError) \
  X(GetGlobalMouseState) \
  X(GetNumVideoDisplays) \
  X(GetRendererOutputSize) \
  X(GetVersion) \
  X(GetWindowSize) \
  X(HasEvents) \
  X(HideWindow) \
  X(Init) \
  X(PollEvent) \
  X(PumpEvents) \
  X(Quit) \
  X(RaiseWindow) \
  X(RenderClear) \
  X(RenderCopy) \
  X(RenderPresent) \
  X(SetHint) \
  X(SetRenderDrawColor) \
  X(SetWindowInputFocus) \
  X(SetWindowPosition) \
  X(SetWindowSize) \
  X(ShowWindow) \
  X(UpdateTexture)
// clang-format on

// The SDL functions the resident window calls, from SDL opened when the resident host starts.
struct ResidentSdl {
#define LJ_RESIDENT_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  LJ_RESIDENT_SDL_FUNCTIONS(LJ_RESIDENT_SDL_MEMBER)
#undef LJ_RESIDENT_SDL_MEMBER
  // Declared in SDL_syswm.h, which brings the window systems' own headers; only ResidentWindow.cpp has it.
  SDL_bool (*GetWindowWMInfo)(SDL_Window* window, ::SDL_SysWMinfo* info) = nullptr;

  static const ResidentSdl* load(std::string* error);
};

}  // namespace host
