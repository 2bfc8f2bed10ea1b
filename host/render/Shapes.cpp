/*
 * Adds outlines to a cairo context's current path and measures user space in device pixels. The
 * path builders neither fill nor stroke; that is left to the caller. The measures use the matrix
 * in force at the call, so transforms come first.
 */
#include "render/Shapes.h"

#include <algorithm>
#include <cmath>

namespace host {

void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // A 100 by 40 rectangle asked for radius 30 gets 20, so opposite arcs meet without crossing.
  radius = std::min(radius, std::min(w, h) / 2);
  if (!(radius > 0)) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Without this, cairo would draw a line from the current point to the first arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void roundedRectangle(cairo_t* cr, const ljp::Rect& r, double radius) {
  roundedRectangle(cr, r.minX(), r.minY(), std::fabs(r.width()), std::fabs(r.height()), radius);
}

void iconSquare(cairo_t* cr, double x, double y, double size) {
  roundedRectangle(cr, x, y, size, size, size * kIconCornerRatio);
}

void setColor(cairo_t* cr, const ljp::Color& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

PixelRect deviceBox(cairo_t* cr, const ljp::Rect& r) {
  // All four corners are mapped, since under a rotation any of them may be the outermost.
  double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()};
  double ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    minX = std::min(minX, xs[i]);
    maxX = std::max(maxX, xs[i]);
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
  }
  if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY)) return {};
  // Keeps the conversions to int below in range.
  constexpr double kLimit = 1 << 20;
  minX = std::clamp(std::floor(minX), -kLimit, kLimit);
  minY = std::clamp(std::floor(minY), -kLimit, kLimit);
  maxX = std::clamp(std::ceil(maxX), -kLimit, kLimit);
  maxY = std::clamp(std::ceil(maxY), -kLimit, kLimit);
  return {int(minX), int(minY), int(maxX - minX), int(maxY - minY)};
}

double deviceScale(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // The root of the area factor: scales of 2 and 8 give 4.
  return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
}

PathPtr devicePath(cairo_t* cr) {
  cairo_save(cr);
  // Cairo copies paths in user space, so an identity matrix yields device coordinates. The path
  // itself is not part of the saved state; restoring brings back only the matrix.
  cairo_identity_matrix(cr);
  PathPtr path(cairo_copy_path(cr));
  cairo_restore(cr);
  return path;
}

}  // namespace host
