// The SDL functions the window calls, from SDL opened when the first window opens: a headless host never
// loads SDL or the sound, display and input libraries it brings with it.
#pragma once

#include <SDL.h>

#include <string>

namespace host {

// clang-format off
#define LJ_SDL_FUNCTIONS(X) \
  X(CreateRenderer) \
  X(CreateTexture) \
  X(CreateWindow) \
  X(DestroyRenderer) \
  X(DestroyTexture) \
  X(DestroyWindow) \
  X(GetCurrentDisplayMode) \
  X(GetCurrentVideoDriver) \
  X(GetDisplayUsableBounds) \
  X(GetError) \
  X(GetRendererOutputSize) \
  X(GetWindowBordersSize) \
  X(GetWindowDisplayIndex) \
  X(GetWindowPosition) \
  X(GetWindowSize) \
  X(Init) \
  X(PollEvent) \
  X(Quit) \
  X(RenderClear) \
  X(RenderCopy) \
  X(RenderPresent) \
  X(SetHint) \
  X(SetRenderDrawColor) \
  X(SetWindowPosition) \
  X(SetWindowSize) \
  X(UpdateTexture) \
  X(WaitEventTimeout)
// clang-format on

struct SdlLibrary {
#define LJ_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  LJ_SDL_FUNCTIONS(LJ_SDL_MEMBER)
#undef LJ_SDL_MEMBER

  // SDL's functions, loaded at the first call; nullptr, with the reason in `error`, when SDL is not
  // installed.
  static const SdlLibrary* load(std::string* error);
};

}  // namespace host
