/*
 * Follows a single pointer from press to release and turns it into touch phases or a status bar
 * tap. Where the press lands settles which, and later moves cannot change it.
 */
#include "window/PointerRouter.h"

namespace host {

bool PointerRouter::press(Pointer pointer, ljp::Point screen) {
  if (state_ != State::Up) return false;
  pointer_ = pointer;
  last_ = screen;
  if (isStatusBar_ && isStatusBar_(screen)) {
    state_ = State::OnStatusBar;
    return false;
  }
  state_ = State::Touching;
  if (touch_) touch_(ljp::TouchPhase::Began, screen);
  return true;
}

bool PointerRouter::move(Pointer pointer, ljp::Point screen) {
  if (state_ == State::Up || !(pointer == pointer_)) return false;
  last_ = screen;
  if (state_ != State::Touching) return false;
  if (touch_) touch_(ljp::TouchPhase::Moved, screen);
  return true;
}

bool PointerRouter::release(Pointer pointer, ljp::Point screen) {
  if (state_ == State::Up || !(pointer == pointer_)) return false;
  const State was = state_;
  // Cleared before the handlers run, so one that calls back in finds no pointer down.
  state_ = State::Up;
  if (was == State::OnStatusBar) {
    // A press that wandered off the strip before it lifted is no tap.
    if (!isStatusBar_ || !isStatusBar_(screen)) return false;
    if (tap_) tap_();
    return true;
  }
  if (touch_) touch_(ljp::TouchPhase::Ended, screen);
  return true;
}

bool PointerRouter::cancel() {
  const State was = state_;
  state_ = State::Up;
  // A press held on the status bar sent no Began, so it is dropped without a Cancelled.
  if (was != State::Touching) return false;
  if (touch_) touch_(ljp::TouchPhase::Cancelled, last_);
  return true;
}

}  // namespace host
