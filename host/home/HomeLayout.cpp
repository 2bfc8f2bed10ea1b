/*
 * Computes every position from one scale, `unit_`, fixed in the constructor together with the
 * grid's cell sizes; the other methods derive rectangles from these on each call. The hit tests
 * reuse the frame methods, so what is drawn and what is touched cannot drift apart.
 */
#include "home/HomeLayout.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

constexpr double kPhoneWidth = 375, kPhoneHeight = 667;
constexpr double kDockHeight = 96;

}  // namespace

HomeLayout::HomeLayout(ljp::Size screen) : screen_(screen) {
  const double w = std::max(0.0, screen.width), h = std::max(0.0, screen.height);
  // The tighter dimension sets the scale, so a 750 x 667 screen keeps unit 1 and only widens its
  // cells. The floor keeps the unit positive on an empty screen.
  unit_ = std::max(0.01, std::min(w / kPhoneWidth, h / kPhoneHeight));
  gridTop_ = 34 * unit_;
  // indicatorDot() reads `screen_` and `unit_`, so both must be set before this. At 375 x 667 the
  // dot is at 553, the grid ends at 539 and a cell is 505 / 6, about 84.2, high.
  const double gridBottom = indicatorDot(0, 1).y - 14 * unit_;
  cellWidth_ = w / kColumns;
  cellHeight_ = std::max(0.0, gridBottom - gridTop_) / kRows;
  labelSpace_ = 20 * unit_;
  iconSize_ = std::max(0.0, std::min({60 * unit_, cellWidth_ * 0.68, cellHeight_ - labelSpace_}));
}

int HomeLayout::pageCount(int gridCount) {
  // Rounds up: 24 icons give 47 / 24 = 1 page, 25 give 48 / 24 = 2.
  return std::max(1, (std::max(0, gridCount) + kIconsPerPage - 1) / kIconsPerPage);
}

ljp::Rect HomeLayout::gridIconFrame(int slot) const {
  const int row = slot / kColumns, column = slot % kColumns;
  const double x = column * cellWidth_ + (cellWidth_ - iconSize_) / 2;
  // Icon and label are centred in the cell as one block, hence both heights are subtracted.
  const double y = gridTop_ + row * cellHeight_ + (cellHeight_ - iconSize_ - labelSpace_) / 2;
  return ljp::makeRect(x, y, iconSize_, iconSize_);
}

ljp::Rect HomeLayout::labelFrame(const ljp::Rect& icon) const {
  const double width = std::max(0.0, cellWidth_ - 4 * unit_);
  return ljp::makeRect(icon.midX() - width / 2, icon.maxY() + 4 * unit_, width, labelSpace_ - 4 * unit_);
}

int HomeLayout::gridSlotAt(ljp::Point p) const {
  for (int slot = 0; slot < kIconsPerPage; ++slot) {
    const ljp::Rect icon = gridIconFrame(slot);
    if (rectContainsPoint(icon, p) || rectContainsPoint(labelFrame(icon), p)) return slot;
  }
  return -1;
}

ljp::Rect HomeLayout::dockFrame() const {
  const double height = (kDockHeight - 12) * unit_;
  return ljp::makeRect(8 * unit_, screen_.height - kDockHeight * unit_ + 4 * unit_,
                       std::max(0.0, screen_.width - 16 * unit_), height);
}

ljp::Rect HomeLayout::dockIconFrame(int index, int count) const {
  const ljp::Rect dock = dockFrame();
  const double size = std::min(iconSize_, dock.height() * 0.8);
  // One more gap than icons, the ends included: four 60-point icons in a 359-point dock leave 119
  // / 5 = 23.8 each.
  const double gap = (dock.width() - count * size) / (count + 1);
  return ljp::makeRect(dock.minX() + gap + index * (size + gap), dock.midY() - size / 2, size, size);
}

int HomeLayout::dockSlotAt(ljp::Point p, int count) const {
  for (int i = 0; i < count; ++i)
    if (rectContainsPoint(dockIconFrame(i, count), p)) return i;
  return -1;
}

ljp::Point HomeLayout::indicatorDot(int index, int count) const {
  const double spacing = 14 * unit_;
  // Centres the row on the screen: three dots sit at -14, 0 and +14 units from the middle.
  return {screen_.width / 2 + (index - (count - 1) / 2.0) * spacing,
          screen_.height - kDockHeight * unit_ - 18 * unit_};
}

ljp::Rect HomeLayout::cardBarFrame() const {
  const double width = 134 * unit_, height = 5 * unit_;
  return ljp::makeRect((screen_.width - width) / 2, screen_.height - 8 * unit_ - height, width, height);
}

ljp::Rect HomeLayout::cardBarTarget() const {
  const ljp::Rect bar = cardBarFrame();
  const double width = bar.width() + 60 * unit_, height = homeEdgeHeight();
  return ljp::makeRect(bar.midX() - width / 2, screen_.height - height, width, height);
}

}  // namespace host
