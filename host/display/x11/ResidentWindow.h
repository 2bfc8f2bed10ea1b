// The resident host's window on the X display through SDL: borderless, above every other window, covering one
// output, unmapped while the overlay is away. It also says which outputs there are, where the pointer is and
// how dense the display is, and which descriptor SDL's display connection reads from, so that the host can
// sleep in one poll.
#pragma once

#include <SDL.h>
#include <cairo.h>

#include <optional>
#include <string>

#include "display/Display.h"
#include "platform/base/Geometry.h"
#include "render/Surfaces.h"

struct SDL_SysWMinfo;

namespace host {

struct ResidentSdl;

class ResidentWindow {
 public:
  ResidentWindow() = default;
  ~ResidentWindow();
  ResidentWindow(const ResidentWindow&) = delete;
  ResidentWindow& operator=(const ResidentWindow&) = delete;

  // Starts SDL's video on the X display and makes the hidden window. False, with the reason, when there is no
  // X display or no window can be made.
  bool open(std::string* error);
  // SDL's video driver: "x11" once open.
  std::string driver() const;

  int outputCount() const;
  // The output `index` (its place and size in SDL's units, its pixels per point from its DPI), or, with index
  // -1, the one the pointer is on (the first when it is on none).
  bool output(int index, DisplayOutput* out) const;

  // Covers that output; the window keeps its place while hidden.
  void place(const SDL_Rect& bounds);
  // Maps the window above the others.
  void show();
  // Raises the shown window and gives it the keyboard's focus: once its first frame is up, before the
  // keyboard taken at the trigger is let go of.
  void takeFocus();
  void hide();
  bool shown() const { return shown_; }

  // The window's size in the units its mouse positions come in.
  ljp::Size size() const;
  // The ARGB32 surface the next frame is drawn into, as large as the window in pixels: the window's own
  // pixels where SDL keeps them as cairo does (32-bit words, 8-bit red, green and blue), so that a frame is
  // drawn once and not copied again; nullptr, with the reason, when there is none. It stays valid until the
  // window changes size or present() is called.
  cairo_surface_t* frame(std::string* error);
  // Shows what was drawn into frame(); false, with the reason, when it cannot.
  bool present(std::string* error);

  // The window's id on the X display; 0 when it cannot be known.
  unsigned long x11Window() const;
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
  SDL_Surface* windowSurface_{nullptr};  // what frame_ was made for, and its pixels then
  void* windowPixels_{nullptr};
  // Over the window's pixels, or, where their format is not cairo's, a surface of our own they are converted
  // from at present().
  SurfacePtr frame_;
  bool converted_{false};
};

// clang-format off
#define LJ_RESIDENT_SDL_FUNCTIONS(X) \
  X(ConvertPixels) \
  X(CreateWindow) \
  X(DestroyWindow) \
  X(GetCurrentVideoDriver) \
  X(GetDisplayBounds) \
  X(GetDisplayDPI) \
  X(GetDisplayName) \
  X(GetError) \
  X(GetGlobalMouseState) \
  X(GetNumVideoDisplays) \
  X(GetVersion) \
  X(GetWindowSize) \
  X(GetWindowSurface) \
  X(HasEvents) \
  X(HideWindow) \
  X(Init) \
  X(PollEvent) \
  X(PumpEvents) \
  X(Quit) \
  X(RaiseWindow) \
  X(SetHint) \
  X(SetWindowInputFocus) \
  X(SetWindowPosition) \
  X(SetWindowSize) \
  X(ShowWindow) \
  X(UpdateWindowSurface)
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
