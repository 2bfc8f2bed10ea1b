// How the phone's screen lies in the window: turned for the host's interface orientation so that the
// launcher reads upright, and scaled from points to the window's pixels. It maps both ways: the picture into
// the window and the pointer back onto the glass.
#pragma once

#include <cairo.h>

#include "platform/base/Geometry.h"
// The window's own place on the display, which the display's back-end keeps, goes with its geometry.
#include "display/WindowPlacement.h"

namespace host {

class WindowGeometry {
 public:
  // Height of the status-bar strip along the top edge of the picture as it is shown, in points.
  static constexpr double kStatusBarHeight = 20.0;

  WindowGeometry(ljp::Size screen, long orientation);

  // 1 upright, 2 upside down, 3 and 4 turned a quarter; anything else shows the screen upright.
  long orientation() const { return orientation_; }
  bool isQuarterTurn() const { return orientation_ == 3 || orientation_ == 4; }
  // The screen's size as the window shows it: width and height swapped for a quarter turn.
  ljp::Size shownSize() const;

  // The largest scale, at most `requested`, at which the shown screen fits in `available` pixels.
  double fittedScale(double requested, ljp::Size available) const;

  // A point on the shown picture (points, origin at its top left) as a point on the screen.
  ljp::Point screenPointFromShown(ljp::Point shown) const;
  ljp::Point shownPointFromScreen(ljp::Point screen) const;
  // A pointer position in a window of `windowSize` (any unit) as a point on the screen.
  ljp::Point screenPointFromWindow(ljp::Point window, ljp::Size windowSize) const;
  // Whether a point of the screen lies in the status-bar strip as the user sees it.
  bool isInStatusBar(ljp::Point screen) const;

  // The matrix that paints a picture of the upright screen, `pixelWidth` by `pixelHeight` pixels, onto the
  // shown picture of the same scale.
  cairo_matrix_t pictureToShown(int pixelWidth, int pixelHeight) const;

 private:
  ljp::Size screen_;
  long orientation_;
};

}  // namespace host
