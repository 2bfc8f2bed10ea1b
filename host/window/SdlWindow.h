// The window on the user's display through SDL: its renderer and the texture each frame goes through. SDL's
// video is started with it and shut down with it.
#pragma once

#include <SDL.h>
#include <cairo.h>

#include "platform/base/Geometry.h"
#include "window/SdlLibrary.h"
#include "window/WindowGeometry.h"

namespace host {

class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Opens a window the size the geometry shows at `scale`, or smaller so that it fits on the display. False,
  // after a message on standard error, when there is no display to open it on.
  bool open(const WindowGeometry& geometry, double scale);
  // Sizes the window again, as after the device turned, and keeps it whole on its display: turned about its
  // centre, then moved as little as it takes.
  void fit(const WindowGeometry& geometry, double scale);

  // The window's size in the units its mouse positions come in.
  ljp::Size size() const;
  // The window's size in pixels; false while it has none.
  bool outputSize(int* width, int* height) const;
  // Frames a second of the display the window is on; 60 when it does not say.
  int refreshRate() const;
  // Shows an ARGB32 picture filling the window; false, after a message, when it cannot.
  bool present(cairo_surface_t* surface);
  // SDL's functions; only once open() has succeeded.
  const SdlLibrary& library() const { return *sdl_; }

 private:
  ljp::Size available() const;
  // The window's size for the geometry at `scale`, or smaller so that it fits on the display.
  SDL_Point sizeFor(const WindowGeometry& geometry, double scale) const;
  int displayIndex() const;
  void keepOnDisplay(ljp::Point centre);

  const SdlLibrary* sdl_{nullptr};
  bool started_{false};
  SDL_Window* window_{nullptr};
  SDL_Renderer* renderer_{nullptr};
  SDL_Texture* texture_{nullptr};
  int textureWidth_{0}, textureHeight_{0};
};

}  // namespace host
