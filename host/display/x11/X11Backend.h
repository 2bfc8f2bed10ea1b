// The X11 back-end's door: the resident host's display on X11, opened through the display factory. Nothing
// here names SDL or Xlib, so that the factory needs neither's headers.
#pragma once

#include <memory>
#include <string>

#include "display/Display.h"

namespace host {

// Opens SDL's video on the X display ($DISPLAY) with the hidden window, and a connection of our own beside
// it; nullptr, with the reason, when there is no X display or no window can be made on it.
std::unique_ptr<Display> openX11Backend(std::string* error);

}  // namespace host
