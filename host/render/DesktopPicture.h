// The resident host's picture of the display, beneath the windows in place of the home screen, as the
// renderer draws it. What the host calls is in Renderer.h (setDesktopPicture, prepareScreenBackdrop,
// finishTakingDesktopPicture); this is the renderer's own side.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace host {

// Whether a picture of the display, or the plain background that stands for none, lies beneath the windows
// instead of the home screen.
bool desktopInstalled();

// Paints the display's picture over the whole screen, `width` by `height` points at `scale` pixels a point,
// into `target` through `cr`, unless it was read into `target`'s own memory and lies there already; gives the
// number that stands for those pixels at that scale (see HomePainter::paint).
std::uint64_t paintDesktop(cairo_t* cr, cairo_surface_t* target, double width, double height, double scale);

}  // namespace host
