// One finger on the glass, and the event that carries the touches of one delivery.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/Geometry.h"

namespace ljp {

class View;
class Window;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class Touch {
 public:
  Touch(std::shared_ptr<Window> window, std::shared_ptr<View> view, Point locationInWindow);

  TouchPhase phase() const { return phase_; }
  // The view the touch began in; it keeps receiving the touch's later phases.
  std::shared_ptr<View> view() const { return view_; }
  std::shared_ptr<Window> window() const { return window_; }
  // The touch's location in `view`'s bounds space (the window's space for nullptr).
  Point locationInView(const View* view) const;

  void update(TouchPhase phase, Point locationInWindow) {
    phase_ = phase;
    location_ = locationInWindow;
  }

 private:
  std::shared_ptr<Window> window_;
  std::shared_ptr<View> view_;
  Point location_;
  TouchPhase phase_{TouchPhase::Began};
};

class Event {
 public:
  explicit Event(std::vector<std::shared_ptr<Touch>> touches = {}) : touches_(std::move(touches)) {}
  const std::vector<std::shared_ptr<Touch>>& allTouches() const { return touches_; }
  // Any one of the touches, or nullptr when there is none.
  std::shared_ptr<Touch> anyTouch() const { return touches_.empty() ? nullptr : touches_.front(); }

 private:
  std::vector<std::shared_ptr<Touch>> touches_;
};

}  // namespace ljp
