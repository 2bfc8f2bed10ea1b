// Where a window lies on its display: kept whole on the display's usable area, frame and all, moved as little
// as it takes. For the back-ends that place windows themselves (X11 through SDL); the rule is the display's,
// not any one system's.
#pragma once

#include "platform/base/Geometry.h"

namespace host {

// What a window manager draws around a window, in the units of the display's bounds.
struct FrameInsets {
  int top{0}, left{0}, bottom{0}, right{0};
};

// The top left corner of a window of `size` centred on `centre`, moved as little as it takes to lie whole,
// frame and all, on `area` (the display's usable bounds); a window larger than the area keeps to its top and
// left edges.
ljp::Point windowOriginWithin(ljp::Rect area, ljp::Point centre, ljp::Size size, FrameInsets frame);

}  // namespace host
