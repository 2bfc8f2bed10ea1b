/*
 * Keeps a touch's location in window space and converts it when asked.
 */
#include "platform/toolkit/Touch.h"

#include "platform/toolkit/View.h"
#include "platform/toolkit/Window.h"

namespace ljp {

Touch::Touch(std::shared_ptr<Window> window, std::shared_ptr<View> view, Point locationInWindow)
    : window_(std::move(window)), view_(std::move(view)), location_(locationInWindow) {}

Point Touch::locationInView(const View* view) const {
  if (!view) return location_;
  // Without a window the location is taken to be in the space of the view's root.
  if (!window_) return view->convertPointFromView(location_, nullptr);
  return view->convertPointFromView(location_, window_.get());
}

}  // namespace ljp
