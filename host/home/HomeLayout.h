// Where the home screen puts things on a screen of a given size, in points: pages of a grid of four columns
// and six rows of icons with their names, a dock of four, the page indicator, and the bar of an open card.
#pragma once

#include "platform/base/Geometry.h"

namespace host {

class HomeLayout {
 public:
  static constexpr int kColumns = 4;
  static constexpr int kRows = 6;
  static constexpr int kIconsPerPage = kColumns * kRows;
  static constexpr int kDockSlots = 4;

  explicit HomeLayout(ljp::Size screen);

  ljp::Size screen() const { return screen_; }
  // The side of an icon, and the size of the name drawn under it.
  double iconSize() const { return iconSize_; }
  double labelFontSize() const { return 11.5 * unit_; }
  // How many pages `gridCount` icons fill; one at least, so that an empty home screen still has a page.
  static int pageCount(int gridCount);

  // The icon in grid slot `slot` (row by row) of the page at rest on the screen.
  ljp::Rect gridIconFrame(int slot) const;
  // The name under an icon.
  ljp::Rect labelFrame(const ljp::Rect& icon) const;
  // The grid slot whose icon or name holds `p` on the page at rest, or -1.
  int gridSlotAt(ljp::Point p) const;

  ljp::Rect dockFrame() const;
  double dockCornerRadius() const { return 26 * unit_; }
  // Icon `index` of `count` in the dock, spread evenly across it.
  ljp::Rect dockIconFrame(int index, int count) const;
  int dockSlotAt(ljp::Point p, int count) const;

  // The centre of dot `index` of `count` in the page indicator, and the dots' radius.
  ljp::Point indicatorDot(int index, int count) const;
  double indicatorRadius() const { return 3.5 * unit_; }

  // The bar at the bottom of an open card, and the wider area in which a tap counts as a tap on it.
  ljp::Rect cardBarFrame() const;
  ljp::Rect cardBarTarget() const;
  // A touch that begins this close to the bottom edge can be the home gesture.
  double homeEdgeHeight() const { return 34 * unit_; }
  // How far up that touch must travel to go home.
  double homeSwipeDistance() const { return 60 * unit_; }
  // Movement within this distance still counts as a tap.
  double tapSlop() const { return 10 * unit_; }

 private:
  ljp::Size screen_;
  double unit_{1};  // the screen's size against the phone's 375 x 667 points
  double gridTop_{0}, cellWidth_{0}, cellHeight_{0}, iconSize_{0}, labelSpace_{0};
};

}  // namespace host
