// Decides where each pointer goes: one finger on the glass at a time, whether it is the mouse or a finger of
// a touch screen; a tap on the uncovered status bar fires the trigger instead of touching anything.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/Geometry.h"
#include "platform/toolkit/Touch.h"

namespace host {

class PointerRouter {
 public:
  // The mouse is pointer 0; a touch screen's finger is known by its device and its finger number.
  struct Pointer {
    std::int64_t device{0};
    std::int64_t finger{0};
    bool operator==(const Pointer&) const = default;
  };
  static constexpr Pointer kMouse{-1, -1};

  using TouchHandler = std::function<void(ljp::TouchPhase phase, ljp::Point screen)>;
  using StatusBarTest = std::function<bool(ljp::Point screen)>;
  using TapHandler = std::function<void()>;

  PointerRouter(TouchHandler touch, StatusBarTest isStatusBar, TapHandler statusBarTap)
      : touch_(std::move(touch)), isStatusBar_(std::move(isStatusBar)), tap_(std::move(statusBarTap)) {}

  // Each returns whether it reached anything; a pointer other than the one that is down is ignored.
  bool press(Pointer pointer, ljp::Point screen);
  bool move(Pointer pointer, ljp::Point screen);
  bool release(Pointer pointer, ljp::Point screen);
  // The window lost the pointer (the focus went): the touch in progress is cancelled where it was last.
  bool cancel();
  bool isDown() const { return state_ != State::Up; }

 private:
  enum class State { Up, Touching, OnStatusBar };

  TouchHandler touch_;
  StatusBarTest isStatusBar_;
  TapHandler tap_;
  State state_{State::Up};
  Pointer pointer_;
  ljp::Point last_;
};

}  // namespace host
