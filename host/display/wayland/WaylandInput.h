// The seat's keyboard, pointer and touch screen while the overlay is up, turned into the overlay's events:
// keys through the compositor's keymap, repeated for arrows and Backspace as the compositor says keys
// repeat; the pointer as one finger while its button is held; the first finger on the touch screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "display/Display.h"
#include "display/wayland/KeyTranslator.h"
#include "display/wayland/TouchTranslator.h"

struct wl_seat;
struct wl_keyboard;
struct wl_pointer;
struct wl_touch;
struct wl_surface;

namespace host {

class WaylandInput {
 public:
  WaylandInput() = default;
  ~WaylandInput();
  WaylandInput(const WaylandInput&) = delete;
  WaylandInput& operator=(const WaylandInput&) = delete;

  void listen(wl_seat* seat);
  // The overlay's surface, whose input is ours; null while it is hidden.
  void setSurface(wl_surface* surface);

  // Keys typed from now on are kept until release(), which appends them in order.
  void hold() { holding_ = true; }
  void release(std::vector<TypedKey>* keys);

  // Moves the events that came, and the key repeats that are due, into *events.
  void take(std::vector<DisplayEvent>* events);
  bool hasEvents() const;
  // How long until the held key repeats; nothing when no key is held.
  std::optional<std::chrono::milliseconds> timeUntilRepeat() const;

  // The serial of the last press of a key, a button or a finger on the overlay: what a launch's activation
  // token is asked for with.
  std::uint32_t lastSerial() const { return serial_; }

 private:
  friend struct WaylandInputEvents;
  using Clock = std::chrono::steady_clock;

  void push(DisplayEvent event);
  void pushKey(const TypedKey& key);
  void stopRepeat() { repeating_.reset(); }

  wl_seat* seat_{nullptr};
  wl_keyboard* keyboard_{nullptr};
  wl_pointer* pointer_{nullptr};
  wl_touch* touch_{nullptr};
  wl_surface* surface_{nullptr};

  KeyTranslator keys_;
  bool keymapWarned_{false};
  bool keyboardFocus_{false};
  bool leftPending_{false};
  bool freshKeyboard_{false};  // made while the overlay was up, and not yet entered
  bool holding_{false};
  std::vector<TypedKey> held_;

  // Key repeat, as the compositor's repeat_info says (25 a second after 600 ms until it says).
  std::int32_t repeatRate_{25}, repeatDelay_{600};
  struct Repeat {
    std::uint32_t key;
    TypedKey typed;
    Clock::time_point next;
  };
  std::optional<Repeat> repeating_;

  bool pointerInside_{false}, buttonDown_{false};
  double pointerX_{0}, pointerY_{0};
  TouchTranslator touches_{0};

  std::uint32_t serial_{0};
  std::vector<DisplayEvent> events_;
};

}  // namespace host
