// What the window mode needs of a display system: one window on the user's display, sized for the phone's
// screen, frames shown in it, and its input as the window's own events. A back-end (display/sdl) makes it;
// the window mode names no display system's headers.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/Geometry.h"

namespace host {

// What came from the window. A pointer is the mouse (device and finger -1, at x and y in the units of
// DisplayWindow::size()) or a touch screen's finger (x and y normalised to the window, 0 to 1 across each
// side). A key is known by its character in the keyboard's layout, unshifted ('a', '1', ' '), or by its name;
// what the user typed as text comes apart from the keys, as Text.
struct WindowEvent {
  enum class Kind { Quit, PointerDown, PointerMove, PointerUp, FocusLost, Changed, Key, Text };
  enum class Key { Character, Escape, F1, Up, Down, Left, Right, Other };
  Kind kind{Kind::Changed};
  std::int64_t device{-1};
  std::int64_t finger{-1};
  bool normalised{false};  // a finger's position, 0 to 1
  double x{0}, y{0};
  Key key{Key::Other};
  char32_t character{0};  // Key::Character
  bool repeat{false};     // a key held down, coming again
  std::string text;       // Text, in UTF-8
};

class DisplayWindow {
 public:
  // The window's size in pixels (rounded to whole ones, at least one) for the room the display has for it:
  // its usable area, less what a window manager draws around a window; nothing when the display does not say.
  using SizeRule = std::function<ljp::Size(ljp::Size available)>;

  virtual ~DisplayWindow() = default;

  // Opens the window, centred on the display, at the size `rule` gives. False, after a message on standard
  // error, when there is no display to open it on.
  virtual bool open(const SizeRule& rule) = 0;
  // Sizes the window again, as after the device turned, and keeps it whole on its display: turned about its
  // centre, then moved as little as it takes.
  virtual void resize(const SizeRule& rule) = 0;

  // The window's size in the units its mouse positions come in.
  virtual ljp::Size size() const = 0;
  // The window's size in pixels; false while it has none.
  virtual bool outputSize(int* width, int* height) const = 0;
  // Frames a second of the display the window is on; 60 when it does not say.
  virtual int refreshRate() const = 0;
  // Shows an ARGB32 picture filling the window; false, after a message, when it cannot.
  virtual bool present(cairo_surface_t* surface) = 0;

  // The next event that has come, if any.
  virtual std::optional<WindowEvent> poll() = 0;
  // Sleeps until something comes from the display or `ms` milliseconds pass; the event that woke it, when
  // it is one of the window's.
  virtual std::optional<WindowEvent> wait(int ms) = 0;
};

}  // namespace host
