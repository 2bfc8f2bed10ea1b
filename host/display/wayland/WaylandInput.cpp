/*
 * Binds the seat's keyboard, pointer and touch screen as they come and go, and turns what they
 * report into one queue of overlay events. The callbacks run while the Wayland queue is
 * dispatched; take() then adds a lost focus or a due key repeat and hands the queue over. Keyboard
 * focus and the pointer's position are set by the enter callbacks and relied on by the later ones,
 * so a key without focus is dropped. Nothing arrives before listen(), and nothing counts as the
 * overlay's until setSurface() names a surface.
 */
#include "display/wayland/WaylandInput.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <iostream>
#include <string>

namespace host {

namespace {

// A flood of input (a stuck device, a test) cannot grow the queue without end between two turns of the
// host: past this many, moves are merged and the oldest kept events are dropped.
constexpr std::size_t kMostEvents = 4096;

DisplayEvent eventOf(DisplayEvent::Kind kind) {
  DisplayEvent e;
  e.kind = kind;
  return e;
}

}  // namespace

// libwayland calls plain function pointers, so the handlers are static and get their WaylandInput
// back from the data pointer given with the listener. Being one friend struct gives them all its
// private state.
struct WaylandInputEvents {
  static WaylandInput* self(void* data) { return static_cast<WaylandInput*>(data); }

  // The seat
  static void capabilities(void* data, wl_seat* seat, uint32_t caps);
  static void seatName(void*, wl_seat*, const char*) {}

  // The keyboard
  static void keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* input = self(data);
    std::string text;
    // Another format or an empty keymap leaves the text empty, and setKeymap() is still called
    // with it. The descriptor is ours to close on each path, or one would leak with every keymap
    // sent.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
      void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        // The length is bounded by the mapping's size, so a keymap without a closing NUL is not
        // read past its end.
        text.assign(static_cast<const char*>(map), ::strnlen(static_cast<const char*>(map), size));
        ::munmap(map, size);
      }
    }
    ::close(fd);
    std::string error;
    if (!input->keys_.setKeymap(text, &error)) {
      // Said once: the compositor may send the same keymap again at each focus.
      if (!input->keymapWarned_) std::cerr << "letterjump: " << error << std::endl;
      input->keymapWarned_ = true;
      // A repeat under way was translated with the earlier keymap, so it does not go on after a
      // failed change.
      input->stopRepeat();
    }
  }
  static void enter(void* data, wl_keyboard* keyboard, uint32_t serial, wl_surface* surface, wl_array* held) {
    auto* input = self(data);
    // The flag is spent by the first enter, whichever surface that is for, so only the keys held
    // at that moment can count as typed.
    const bool fresh = input->freshKeyboard_;
    input->freshKeyboard_ = false;
    // A null surface is what libwayland passes for one already destroyed on our side; it must not
    // match a null surface_ while the overlay is hidden.
    if (!surface || surface != input->surface_) return;
    input->keyboardFocus_ = true;
    // A leave and an enter in the same batch cancel out: the FocusLost not yet queued is
    // forgotten.
    input->leftPending_ = false;
    input->push(eventOf(DisplayEvent::Kind::FocusGained));
    // Keys already down as the focus comes are the trigger's own shortcut, and not typed; but a keyboard
    // that appeared while the overlay was up (an on-screen keyboard, a typing tool's virtual one) comes with
    // the key that made it appear already pressed.
    if (!fresh || !held) return;
    // The array's size is in bytes: 8 bytes hold two key codes, each replayed as a press with the
    // enter's serial.
    const auto* keys = static_cast<const uint32_t*>(held->data);
    for (std::size_t i = 0; i < held->size / sizeof(uint32_t); ++i)
      key(data, keyboard, serial, 0, keys[i], WL_KEYBOARD_KEY_STATE_PRESSED);
  }
  static void leave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
    auto* input = self(data);
    // A null surface still ends the focus, as the surface may have been destroyed before the leave
    // arrived.
    if (!input->keyboardFocus_ || (surface && surface != input->surface_)) return;
    input->keyboardFocus_ = false;
    input->stopRepeat();
    // Said at the end of the batch: a keyboard that goes away (a virtual one's client ending) takes its focus
    // with it, and that is no move of the focus elsewhere.
    input->leftPending_ = true;
  }
  static void key(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t state) {
    auto* input = self(data);
    if (!input->keyboardFocus_) return;
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
      // Only the release of the repeating key ends the repeat; letting go of another key, such as
      // Shift, leaves it running.
      if (input->repeating_ && input->repeating_->key == key) input->stopRepeat();
      return;
    }
    const auto typed = input->keys_.press(key);
    if (!typed) return;  // no keymap: keys are ignored
    input->serial_ = serial;
    input->pushKey(*typed);
    // The newest press takes over: with Left held, pressing a letter ends Left's repeat, and Left
    // does not resume when the letter is let go of.
    input->stopRepeat();
    if (KeyTranslator::repeatsWhileHeld(*typed) && input->keys_.keyRepeats(key) && input->repeatRate_ > 0)
      input->repeating_ = WaylandInput::Repeat{
          key, *typed, WaylandInput::Clock::now() + std::chrono::milliseconds(input->repeatDelay_)};
  }
  static void modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                        uint32_t locked, uint32_t group) {
    self(data)->keys_.setModifiers(depressed, latched, locked, group);
  }
  static void repeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay) {
    auto* input = self(data);
    // A rate of 0 means no repeat, and a negative one is taken as 0. The users of the rate test it
    // first, which also keeps take() from dividing by zero.
    input->repeatRate_ = std::max(0, rate);
    input->repeatDelay_ = std::max(0, delay);
  }

  // The pointer: one finger, down while its left button is held.
  static DisplayEvent pointerEvent(WaylandInput* input, DisplayEvent::Kind kind) {
    DisplayEvent e = eventOf(kind);
    e.x = input->pointerX_;
    e.y = input->pointerY_;
    return e;
  }
  static void pointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x,
                           wl_fixed_t y) {
    auto* input = self(data);
    // The null test matters while the overlay is hidden: surface_ is null then too, and the two
    // would compare equal.
    input->pointerInside_ = surface && surface == input->surface_;
    input->pointerX_ = wl_fixed_to_double(x);
    input->pointerY_ = wl_fixed_to_double(y);
  }
  static void pointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    auto* input = self(data);
    input->pointerInside_ = false;
    // The cancel carries the last known position, since a leave brings none, and ends a press
    // whose release will not be seen.
    if (input->buttonDown_) input->push(pointerEvent(input, DisplayEvent::Kind::PointerCancel));
    input->buttonDown_ = false;
  }
  static void pointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* input = self(data);
    if (!input->pointerInside_) return;
    input->pointerX_ = wl_fixed_to_double(x);
    input->pointerY_ = wl_fixed_to_double(y);
    if (input->buttonDown_) input->push(pointerEvent(input, DisplayEvent::Kind::PointerMove));
  }
  static void button(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t button, uint32_t state) {
    auto* input = self(data);
    if (!input->pointerInside_ || button != BTN_LEFT) return;
    const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // A release without a press seen here, as when the button went down before the pointer came
    // in, makes no event.
    if (down == input->buttonDown_) return;
    input->buttonDown_ = down;
    if (down) input->serial_ = serial;
    input->push(pointerEvent(input, down ? DisplayEvent::Kind::PointerDown : DisplayEvent::Kind::PointerUp));
  }
  // These do nothing but must exist: libwayland aborts when an event arrives for a null entry of
  // its listener.
  static void axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
  static void pointerFrame(void*, wl_pointer*) {}
  static void axisSource(void*, wl_pointer*, uint32_t) {}
  static void axisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void axisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
  static void axisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

  // The touch screen
  static void touchDown(void* data, wl_touch*, uint32_t serial, uint32_t, wl_surface* surface, int32_t id,
                        wl_fixed_t x, wl_fixed_t y) {
    auto* input = self(data);
    if (!surface || surface != input->surface_) return;
    if (auto e = input->touches_.down(id, wl_fixed_to_double(x), wl_fixed_to_double(y))) {
      input->serial_ = serial;
      input->push(*e);
    }
  }
  static void touchUp(void* data, wl_touch*, uint32_t, uint32_t, int32_t id) {
    if (auto e = self(data)->touches_.up(id)) self(data)->push(*e);
  }
  static void touchMotion(void* data, wl_touch*, uint32_t, int32_t id, wl_fixed_t x, wl_fixed_t y) {
    if (auto e = self(data)->touches_.motion(id, wl_fixed_to_double(x), wl_fixed_to_double(y)))
      self(data)->push(*e);
  }
  static void touchFrame(void*, wl_touch*) {}
  static void touchCancel(void* data, wl_touch*) {
    if (auto e = self(data)->touches_.cancel()) self(data)->push(*e);
  }
  static void touchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
  static void touchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}
};

namespace {

// The entries of these tables stand in the protocol's event order, because libwayland picks the
// handler by position.
const wl_seat_listener kSeatListener = {&WaylandInputEvents::capabilities, &WaylandInputEvents::seatName};
const wl_keyboard_listener kKeyboardListener = {
    &WaylandInputEvents::keymap, &WaylandInputEvents::enter,     &WaylandInputEvents::leave,
    &WaylandInputEvents::key,    &WaylandInputEvents::modifiers, &WaylandInputEvents::repeatInfo};
const wl_pointer_listener kPointerListener = {
    &WaylandInputEvents::pointerEnter, &WaylandInputEvents::pointerLeave, &WaylandInputEvents::pointerMotion,
    &WaylandInputEvents::button,       &WaylandInputEvents::axis,         &WaylandInputEvents::pointerFrame,
    &WaylandInputEvents::axisSource,   &WaylandInputEvents::axisStop,     &WaylandInputEvents::axisDiscrete,
    &WaylandInputEvents::axisValue120};
const wl_touch_listener kTouchListener = {
    &WaylandInputEvents::touchDown,       &WaylandInputEvents::touchUp,     &WaylandInputEvents::touchMotion,
    &WaylandInputEvents::touchFrame,      &WaylandInputEvents::touchCancel, &WaylandInputEvents::touchShape,
    &WaylandInputEvents::touchOrientation};

}  // namespace

// The seat sends its whole set of capabilities at each change, so each device is compared with
// what is already bound: a repeated set changes nothing. Defined down here because it needs the
// listener tables, which need the handlers.
void WaylandInputEvents::capabilities(void* data, wl_seat* seat, uint32_t caps) {
  auto* input = self(data);
  const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
  const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
  const bool touch = caps & WL_SEAT_CAPABILITY_TOUCH;
  if (keyboard && !input->keyboard_) {
    input->keyboard_ = wl_seat_get_keyboard(seat);
    input->freshKeyboard_ = input->surface_ != nullptr;
    wl_keyboard_add_listener(input->keyboard_, &kKeyboardListener, input);
  } else if (!keyboard && input->keyboard_) {
    wl_keyboard_destroy(input->keyboard_);
    input->keyboard_ = nullptr;
    // A pending leave is not turned into FocusLost once keyboard_ is null, so a vanishing virtual
    // keyboard does not look like the focus moving away.
    input->keyboardFocus_ = false;
    input->stopRepeat();
  }
  if (pointer && !input->pointer_) {
    input->pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(input->pointer_, &kPointerListener, input);
  } else if (!pointer && input->pointer_) {
    wl_pointer_destroy(input->pointer_);
    input->pointer_ = nullptr;
    // Run by hand, as a destroyed pointer reports no leave: a held button becomes a PointerCancel.
    // The null arguments are not read.
    pointerLeave(data, nullptr, 0, nullptr);
  }
  if (touch && !input->touch_) {
    input->touch_ = wl_seat_get_touch(seat);
    wl_touch_add_listener(input->touch_, &kTouchListener, input);
  } else if (!touch && input->touch_) {
    wl_touch_destroy(input->touch_);
    input->touch_ = nullptr;
    touchCancel(data, nullptr);
  }
}

WaylandInput::~WaylandInput() {
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (pointer_) wl_pointer_destroy(pointer_);
  if (touch_) wl_touch_destroy(touch_);
}

// The seat keeps this object's address for its callbacks, so the object must stay alive while the
// seat's events are dispatched.
void WaylandInput::listen(wl_seat* seat) {
  seat_ = seat;
  wl_seat_add_listener(seat, &kSeatListener, this);
}

// Naming the same surface again keeps the queue; a different one, or null, discards events not yet
// taken. Keys in held_ stay, as they belong to the hold and not to a surface.
void WaylandInput::setSurface(wl_surface* surface) {
  if (surface == surface_) return;
  surface_ = surface;
  // The old surface's input ends with it: a held key stops, a held button or finger is let go of.
  stopRepeat();
  keyboardFocus_ = leftPending_ = false;
  pointerInside_ = buttonDown_ = false;
  touches_.cancel();
  events_.clear();
}

void WaylandInput::release(std::vector<TypedKey>* keys) {
  holding_ = false;
  keys->insert(keys->end(), held_.begin(), held_.end());
  held_.clear();
}

// Only the last queued event can be replaced, so order is kept: down, move, move, up leaves three
// events, with the second move's position.
void WaylandInput::push(DisplayEvent event) {
  // Moves that follow a move replace it: the gesture needs only where the finger is now.
  if (event.kind == DisplayEvent::Kind::PointerMove && !events_.empty() &&
      events_.back().kind == DisplayEvent::Kind::PointerMove && events_.back().finger == event.finger &&
      events_.back().device == event.device) {
    events_.back() = event;
    return;
  }
  if (events_.size() >= kMostEvents) events_.erase(events_.begin());
  events_.push_back(std::move(event));
}

void WaylandInput::pushKey(const TypedKey& key) {
  if (holding_) {
    // Past the limit the newest keys are dropped, unlike in push(), so what was typed first
    // survives in order.
    if (held_.size() < kMostEvents) held_.push_back(key);
    return;
  }
  DisplayEvent e = eventOf(DisplayEvent::Kind::Key);
  e.key = key;
  push(std::move(e));
}

void WaylandInput::take(std::vector<DisplayEvent>* events) {
  // Queued after the batch's other events, so keys typed before the focus left are delivered ahead
  // of FocusLost.
  if (leftPending_ && keyboard_) push(eventOf(DisplayEvent::Kind::FocusLost));
  leftPending_ = false;
  if (repeating_ && repeatRate_ > 0) {
    const auto now = Clock::now();
    // At 25 a second the interval is 40,000 microseconds. A repeat due at 600 ms and taken at 610
    // is next due at 640; taken at 700, it gives one key and is next due at 740.
    const auto interval = std::chrono::microseconds(1'000'000 / repeatRate_);
    // A host that was busy does not get a burst of the repeats it missed: at most one for the wait.
    if (now >= repeating_->next) {
      pushKey(repeating_->typed);
      repeating_->next += interval;
      if (repeating_->next <= now) repeating_->next = now + interval;
    }
  }
  events->insert(events->end(), std::make_move_iterator(events_.begin()),
                 std::make_move_iterator(events_.end()));
  events_.clear();
}

// Tests the same conditions take() acts on; if the two drift apart, the host wakes for nothing or
// sleeps with an event waiting.
bool WaylandInput::hasEvents() const {
  return !events_.empty() || (leftPending_ && keyboard_) ||
         (repeating_ && repeatRate_ > 0 && Clock::now() >= repeating_->next);
}

std::optional<std::chrono::milliseconds> WaylandInput::timeUntilRepeat() const {
  if (!repeating_ || repeatRate_ <= 0) return std::nullopt;
  const auto left = repeating_->next - Clock::now();
  // Rounded up, so 0.4 ms left gives 1 ms and not a zero wait that wakes too early and spins; an
  // overdue repeat gives 0.
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(left));
}

}  // namespace host
