#include "display/wayland/TouchTranslator.h"

namespace host {

DisplayEvent TouchTranslator::event(DisplayEvent::Kind kind) const {
  DisplayEvent e;
  e.kind = kind;
  e.device = device_;
  e.finger = *finger_;
  e.x = x_;
  e.y = y_;
  return e;
}

std::optional<DisplayEvent> TouchTranslator::down(std::int32_t id, double x, double y) {
  if (finger_) return std::nullopt;
  finger_ = id;
  x_ = x;
  y_ = y;
  return event(DisplayEvent::Kind::PointerDown);
}

std::optional<DisplayEvent> TouchTranslator::motion(std::int32_t id, double x, double y) {
  if (finger_ != id) return std::nullopt;
  // A compositor may repeat a finger's place within one frame of events; the gesture needs only changes.
  if (x == x_ && y == y_) return std::nullopt;
  x_ = x;
  y_ = y;
  return event(DisplayEvent::Kind::PointerMove);
}

std::optional<DisplayEvent> TouchTranslator::up(std::int32_t id) {
  if (finger_ != id) return std::nullopt;
  // wl_touch.up carries no place: the finger leaves where it last was.
  auto e = event(DisplayEvent::Kind::PointerUp);
  finger_.reset();
  return e;
}

std::optional<DisplayEvent> TouchTranslator::cancel() {
  if (!finger_) return std::nullopt;
  auto e = event(DisplayEvent::Kind::PointerCancel);
  finger_.reset();
  return e;
}

}  // namespace host
