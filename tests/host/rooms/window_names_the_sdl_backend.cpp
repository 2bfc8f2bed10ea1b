// Must not build: the window asks the display room for a window, never its SDL back-end.
#include "window/Interactive.h"

#include "display/sdl/SdlWindow.h"
