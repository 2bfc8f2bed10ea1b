// Touches on the overlay's surface, as the compositor reports them (wl_touch), turned into the gesture's
// events: the first finger down drives it until it is lifted, and every other finger is ignored, as the
// gesture's rules say.
#pragma once

#include <cstdint>
#include <optional>

#include "display/Display.h"

namespace host {

class TouchTranslator {
 public:
  // `device` names the touch screen in the events made.
  explicit TouchTranslator(std::int64_t device) : device_(device) {}

  std::optional<DisplayEvent> down(std::int32_t id, double x, double y);
  std::optional<DisplayEvent> motion(std::int32_t id, double x, double y);
  std::optional<DisplayEvent> up(std::int32_t id);
  // The compositor took the touches away (a gesture of its own): the finger's slide is cancelled.
  std::optional<DisplayEvent> cancel();

  bool fingerDown() const { return finger_.has_value(); }

 private:
  DisplayEvent event(DisplayEvent::Kind kind) const;

  std::int64_t device_;
  std::optional<std::int32_t> finger_;
  double x_{0}, y_{0};
};

}  // namespace host
