/*
 * Turns a list's frame, padding and mode into frames for its entries, and fits the list itself
 * into its superview. updateLabelSizes shares the space inside the padding among the entries.
 * updateDynamicSize first sets the list's height from the entry count and then calls
 * updateLabelSizes, which reads the frame afresh. correctPosition moves the list as a whole and
 * leaves the entries' frames as they are.
 */
#include <cmath>

#include "list/LJList.h"

// The list's extents and the grid are worked out in single precision on every processor, so that entries land
// on the same fractional points as on the phone; the frames take the float results unchanged.

namespace {

void placeEntry(LJPanel& entry, float x, float y, float w, float h, std::int32_t mode) {
  // The frame has to come first, because setMode already arranges the icon and text from it.
  entry.setFrame(ljp::makeRect(x, y, w, h));
  entry.setMode(mode);
  entry.updateSubViewSizes();
}

}  // namespace

void LJList::updateLabelSizes() {
  const ljp::Rect frame = this->frame();
  const float left = static_cast<float>(padding_.left);
  const float top = static_cast<float>(padding_.top);
  const float W = static_cast<float>(frame.width()) - left - static_cast<float>(padding_.right);
  const float H = static_cast<float>(frame.height()) - top - static_cast<float>(padding_.bottom);
  const std::size_t n = labels_.size();
  // With no entry or one, the divisor is 1, so nothing below divides by zero.
  const float d = n >= 2 ? static_cast<float>(n) : 1.0f;

  if (mode_ == LJListModeRow) {
    const float w = W / d;
    for (std::size_t i = 0; i < n; ++i)
      placeEntry(*labels_[i], left + static_cast<float>(i) * w, top, w, H, mode_);
  } else if (mode_ == LJListModeGrid) {
    const float count = static_cast<float>(n);
    const float s = std::fmin(W, H);
    const float l = std::fmax(W, H);
    const float r = s / l;
    // Four entries in 200 by 100: s is 100, r is 0.5, c0 is 200 / 50 = 4 and x is 2, which gives
    // two columns and two rows.
    float c0 = std::ceil(W / (s / std::sqrt(count)));
    if (c0 > count) c0 = count;
    const float x = r * c0;
    float columns = r < 1.0f ? std::ceil(x) : std::floor(x);
    float rows = std::ceil(count / columns);
    if (n == 9) {
      columns = 3;
      rows = 3;
    }
    // Without room inside the insets no entry is placed, whatever the count, so a fixed nine never gets
    // cells of no or negative size.
    const bool room = W > 0 && H > 0;
    // With no entries columns comes out as 0 and rows as NaN; both fail these comparisons, so
    // neither reaches the casts below.
    if (room && rows > 0 && columns > 0) {
      const float cw = W / columns;
      const float ch = H / rows;
      const auto C = static_cast<std::size_t>(columns);
      const auto R = static_cast<std::size_t>(rows);
      std::size_t next = 0;
      for (std::size_t j = 0; j < R && next < n; ++j) {
        for (std::size_t k = 0; k < C && next < n; ++k) {
          placeEntry(*labels_[next++], left + static_cast<float>(k) * cw, top + static_cast<float>(j) * ch,
                     cw, ch, mode_);
        }
      }
    }
  } else {
    const float h = H / d;
    for (std::size_t i = 0; i < n; ++i)
      placeEntry(*labels_[i], left, top + static_cast<float>(i) * h, W, h, mode_);
  }

  if (emptyLabel_) emptyLabel_->setFrame(bounds());
  if (titleLabel_) titleLabel_->setFrame(ljp::makeRect(0, 0, frame.width(), 30));
}

void LJList::updateDynamicSize() {
  // This return skips the relayout too, so a list of fixed size needs its own call to
  // updateLabelSizes.
  if (dynamicSizeType_ == 1 || dynamicSizeType_ == 2) return;
  const auto superview = this->superview();
  const double S = superview ? superview->bounds().height() : 0.0;
  const float available = static_cast<float>(S - margin_.top - margin_.bottom);
  const float entries = static_cast<float>(labels_.size()) * 40.0f;
  const float wanted = static_cast<float>(static_cast<double>(entries) + padding_.bottom + padding_.top);
  // Five entries with a top padding of 30 want 230 points; if less is available the list takes
  // that, and the entries shrink to share it.
  const float height = wanted > available ? available : wanted;
  const ljp::Rect frame = this->frame();
  setFrame(ljp::makeRect(frame.x(), margin_.top, frame.width(), height));
  updateLabelSizes();
}

void LJList::correctPosition() {
  const auto superview = this->superview();
  const float S = static_cast<float>(superview ? superview->bounds().height() : 0.0);
  const ljp::Rect frame = this->frame();
  const double y = frame.y();
  const double h = frame.height();
  if (y + h > S - margin_.bottom) {
    const float overflow = static_cast<float>(y + h - S);
    const ljp::Point center = this->center();
    // In a superview 480 high with a bottom margin of 10, a list from 400 to 500 overflows by 20
    // and moves up 30, to end at 470.
    setCenter({center.x, center.y - overflow - margin_.bottom});
  } else if (y < margin_.top) {
    setFrame(ljp::makeRect(frame.x(), margin_.top, frame.width(), frame.height()));
  }
}
