/*
 * Fills one static table of SDL functions at the first load and hands out its address, but only
 * when the library reports that it loaded well.
 */
#include "display/sdl/SdlLibrary.h"

#include "base/LazyLibrary.h"

namespace host {

const SdlLibrary* SdlLibrary::load(std::string* error) {
  static LazyLibrary library("libSDL2-2.0.so.0");
  static const SdlLibrary functions = [] {
    SdlLibrary loaded;
#define LJ_SDL_BIND(name) library.bind(loaded.name, "SDL_" #name);
    LJ_SDL_FUNCTIONS(LJ_SDL_BIND)
#undef LJ_SDL_BIND
    return loaded;
  }();
  if (!library.ok()) {
    *error = "SDL cannot be loaded: " + library.error();
    return nullptr;
  }
  return &functions;
}

}  // namespace host
