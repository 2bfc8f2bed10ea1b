// The window mode's window on the user's display through SDL: its renderer and the texture each frame goes
// through, and SDL's events as the window's own. SDL's video is started with it and shut down with it.
#pragma once

#include <SDL.h>
#include <cairo.h>

#include <optional>

#include "display/DisplayWindow.h"
#include "display/sdl/SdlLibrary.h"
#include "platform/base/Geometry.h"

namespace host {

class SdlWindow final : public DisplayWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool open(const SizeRule& rule) override;
  void resize(const SizeRule& rule) override;

  ljp::Size size() const override;
  bool outputSize(int* width, int* height) const override;
  int refreshRate() const override;
  bool present(cairo_surface_t* surface) override;

  std::optional<WindowEvent> poll() override;
  std::optional<WindowEvent> wait(int ms) override;

 private:
  ljp::Size available() const;
  // The window's size for the rule, in whole pixels, at least one.
  SDL_Point sizeFor(const SizeRule& rule) const;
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
