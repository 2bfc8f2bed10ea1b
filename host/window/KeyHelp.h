// The short list of the window's keys, drawn over the picture when the user asks for it with '?'.
#pragma once

#include <cairo.h>

#include "platform/base/Geometry.h"

namespace host {

// The keys, one per line, as printed when the window opens.
extern const char* const kKeyHelpText;

// Draws the list centred on a picture of `shown` points at `scale` pixels a point.
void drawKeyHelp(cairo_t* cr, ljp::Size shown, double scale);

}  // namespace host
