// The cairo shapes that the screen is drawn with: rounded rectangles and the icon's rounded square, colours,
// and the measures between user space and device pixels.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/base/Geometry.h"
#include "platform/toolkit/Color.h"
#include "render/Blur.h"

namespace host {

// The corner radius of an application icon, as a share of its side.
inline constexpr double kIconCornerRatio = 0.225;

// A rectangle with its corners rounded by `radius`, no more than half its shorter side, as a new sub-path.
void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius);
void roundedRectangle(cairo_t* cr, const ljp::Rect& r, double radius);
// The rounded square of an application icon whose side is `size`.
void iconSquare(cairo_t* cr, double x, double y, double size);
void setColor(cairo_t* cr, const ljp::Color& c);
// The device-pixel box around a rectangle of user space, rounded outwards.
PixelRect deviceBox(cairo_t* cr, const ljp::Rect& r);
// How many device pixels one point of user space covers, for radii given in points.
double deviceScale(cairo_t* cr);

struct PathDeleter {
  void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
};
// A path copied out of one context, for another to append.
using PathPtr = std::unique_ptr<cairo_path_t, PathDeleter>;
// The current path in device pixels, as a context over the same pixels with no matrix of its own appends it.
PathPtr devicePath(cairo_t* cr);

}  // namespace host
