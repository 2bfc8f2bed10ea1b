/*
 * Converts between the upright screen, the picture as shown to the user and the window's own
 * units. Input goes from window to shown to screen, while drawing goes from screen to shown
 * through a matrix. The two point mappings are inverses and the matrix repeats the second, so an
 * orientation's case must change in all three together.
 */
#include "window/WindowGeometry.h"

#include <algorithm>

namespace host {

// The launcher view is turned a quarter clockwise in orientation 3 (its top towards the screen's right edge)
// and counter-clockwise in 4; the shown picture turns the other way, so that the launcher reads upright.

WindowGeometry::WindowGeometry(ljp::Size screen, long orientation)
    : screen_(screen), orientation_(orientation >= 1 && orientation <= 4 ? orientation : 1) {}

ljp::Size WindowGeometry::shownSize() const {
  return isQuarterTurn() ? ljp::Size{screen_.height, screen_.width} : screen_;
}

double WindowGeometry::fittedScale(double requested, ljp::Size available) const {
  const ljp::Size shown = shownSize();
  // With an empty size on either side there is nothing to fit to. Otherwise the tightest limit
  // wins: 320 by 480 shown in 1000 by 720 at 2 gives 1.5.
  if (!(shown.width > 0) || !(shown.height > 0) || !(available.width > 0) || !(available.height > 0))
    return requested;
  return std::min({requested, available.width / shown.width, available.height / shown.height});
}

// In orientation 3 on a 320 by 480 screen, the shown corner (0, 0) is the screen's (320, 0).
ljp::Point WindowGeometry::screenPointFromShown(ljp::Point p) const {
  const double w = screen_.width, h = screen_.height;
  switch (orientation_) {
    case 2:
      return {w - p.x, h - p.y};
    case 3:
      return {w - p.y, p.x};
    case 4:
      return {p.y, h - p.x};
    default:
      return p;
  }
}

ljp::Point WindowGeometry::shownPointFromScreen(ljp::Point p) const {
  const double w = screen_.width, h = screen_.height;
  switch (orientation_) {
    case 2:
      return {w - p.x, h - p.y};
    case 3:
      return {p.y, w - p.x};
    case 4:
      return {h - p.y, p.x};
    default:
      return p;
  }
}

ljp::Point WindowGeometry::screenPointFromWindow(ljp::Point window, ljp::Size windowSize) const {
  const ljp::Size shown = shownSize();
  // Without a window size to divide by, the point is taken as already in shown points.
  if (!(windowSize.width > 0) || !(windowSize.height > 0)) return screenPointFromShown(window);
  return screenPointFromShown(
      {window.x * shown.width / windowSize.width, window.y * shown.height / windowSize.height});
}

// Tested in shown space, so the strip follows the top of the turned picture.
bool WindowGeometry::isInStatusBar(ljp::Point screen) const {
  const ljp::Point shown = shownPointFromScreen(screen);
  const ljp::Size size = shownSize();
  return shown.y >= 0 && shown.y < kStatusBarHeight && shown.x >= 0 && shown.x < size.width;
}

cairo_matrix_t WindowGeometry::pictureToShown(int pixelWidth, int pixelHeight) const {
  // Pixel (x, y) of the upright picture lands where shownPointFromScreen puts its point.
  const double w = pixelWidth, h = pixelHeight;
  cairo_matrix_t m;
  switch (orientation_) {
    case 2:
      cairo_matrix_init(&m, -1, 0, 0, -1, w, h);
      break;
    case 3:
      // Cairo takes xx, yx, xy, yy, x0, y0, so this gives x' = y and y' = w - x.
      cairo_matrix_init(&m, 0, -1, 1, 0, 0, w);
      break;
    case 4:
      cairo_matrix_init(&m, 0, 1, -1, 0, h, 0);
      break;
    default:
      cairo_matrix_init_identity(&m);
      break;
  }
  return m;
}

}  // namespace host
