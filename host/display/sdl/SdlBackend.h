// The SDL back-end's door: the window mode's window through SDL, on whichever display SDL finds (X11 or
// Wayland). Nothing here names SDL, so that the display factory needs none of its headers.
#pragma once

#include <memory>

#include "display/DisplayWindow.h"

namespace host {

// A window not yet open; SDL is loaded and its video started when it opens.
std::unique_ptr<DisplayWindow> newSdlWindow();

}  // namespace host
