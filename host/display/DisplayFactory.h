// Where the host gets its display from: the resident host's overlay display, from the back-end of the display
// system the session runs, and the window mode's window. The one place that knows which back-ends there are.
#pragma once

#include <memory>
#include <string>

#include "display/Display.h"
#include "display/DisplayWindow.h"

namespace host {

// Opens the resident host's display on the session's display system: the first back-end whose display the
// environment names (X11: $DISPLAY). Nothing, with the reason, when there is none or none can be opened.
std::unique_ptr<Display> openDisplay(std::string* error);

// The window mode's window, not yet open.
std::unique_ptr<DisplayWindow> newWindow();

}  // namespace host
