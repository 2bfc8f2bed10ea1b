/*
 * Clamps each axis on its own: a 400 wide window with 5 of frame a side, centred at 900 on an area
 * from 0 to 1000, starts at 595, not 700.
 */
#include "display/WindowPlacement.h"

#include <algorithm>

namespace host {

ljp::Point windowOriginWithin(ljp::Rect area, ljp::Point centre, ljp::Size size, FrameInsets frame) {
  auto along = [](double centre, double size, double start, double length, double before, double after) {
    const double lowest = start + before, highest = start + length - after - size;
    return std::max(lowest, std::min(centre - size / 2, highest));
  };
  return {along(centre.x, size.width, area.x(), area.width(), frame.left, frame.right),
          along(centre.y, size.height, area.y(), area.height(), frame.top, frame.bottom)};
}

}  // namespace host
