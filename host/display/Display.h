// What the resident host needs of a display system, whichever it is: the outputs and their density, the
// picture behind the overlay, one surface to present frames on, input as pointers, touches and keys, and the
// connection's descriptors for the host's one poll. Each display system has a back-end in a folder of its own
// beside this file; only back-ends include a display system's headers.
#pragma once

#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/TypedKey.h"
#include "platform/base/Geometry.h"
#include "render/Surfaces.h"

namespace host {

// One output of a display: its place and size in the display's pixels, and the pixels per point it asks for
// (from its DPI on X11, its scale on Wayland, fractional where the compositor says so).
struct DisplayOutput {
  int index{0};      // in the display's own order, from 0
  std::string name;  // the display system's name for it ("HDMI-A-1"); empty when it has none
  int x{0}, y{0}, width{0}, height{0};
  double scale{1};
};

// What came from the display while the overlay is up: a pointer or a finger (the mouse is device and finger
// -1), a key, or a change of the surface's state. Positions are in the units of Display::size(). Redraw says
// that the surface is to be drawn again though nothing in it moved (it was exposed or moved); Resized that
// the display gave the shown surface another size (its output's mode or turn changed), which what was laid
// out for the old size does not fit.
struct DisplayEvent {
  enum class Kind {
    PointerDown,
    PointerMove,
    PointerUp,
    PointerCancel,
    Key,
    FocusGained,
    FocusLost,
    Closed,
    Redraw,
    Resized
  };
  Kind kind{Kind::PointerMove};
  std::int64_t device{-1};
  std::int64_t finger{-1};
  double x{0}, y{0};
  TypedKey key;
};

class Display {
 public:
  virtual ~Display() = default;

  // "x11", "wayland": the name `--backend` takes.
  virtual std::string name() const = 0;

  // The outputs, in the display's order.
  virtual std::vector<DisplayOutput> outputs() const = 0;
  // The output to cover: the one `wanted` names (its index or its name), or, with nothing, the one the
  // pointer is on (or the one the compositor will choose). Nothing, with the reason, when there is none.
  virtual std::optional<DisplayOutput> chooseOutput(const std::optional<std::string>& wanted,
                                                    std::string* error) = 0;

  // From the trigger on, keys typed are kept until releaseKeyboard(), which appends them in order.
  virtual void holdKeyboard() = 0;
  virtual void releaseKeyboard(std::vector<TypedKey>* keys) = 0;

  // The output's picture as it is now, to lie blurred behind the overlay; nullptr where the display will not
  // give it (the theme's plain background is drawn then). A picture may borrow the display's memory: it is
  // valid until the next picture or frame, and pictureInFrame() says whether it lies in the next frame's
  // pixels.
  virtual SurfacePtr picture(const DisplayOutput& output) = 0;
  virtual bool pictureInFrame(cairo_surface_t* picture) const = 0;

  // Puts the (hidden) surface over that output.
  virtual void place(const DisplayOutput& output) = 0;
  // The surface's size in the units its pointer positions come in.
  virtual ljp::Size size() const = 0;
  // An ARGB32 surface, as large as the surface in pixels, for the next frame; nullptr, with the reason, when
  // there is none. Valid until present().
  virtual cairo_surface_t* frame(std::string* error) = 0;
  // Shows what was drawn into frame(); false, with the reason, when it cannot.
  virtual bool present(std::string* error) = 0;
  // Whether a frame drawn now would be shown (a display that paces frames says no until it wants the next).
  virtual bool readyForFrame() const { return true; }
  // Whether the last frame presented is on the screen; a display that cannot tell says yes once presented.
  virtual bool frameOnScreen() const { return true; }

  // Maps the surface above everything else; hide() takes it away.
  virtual void show() = 0;
  // Gives the shown surface the keyboard's focus, once its first frame is up.
  virtual void takeFocus() = 0;
  virtual void hide() = 0;

  // The descriptors to poll for reading.
  virtual std::vector<int> descriptors() const = 0;
  // Called before the poll: sends what is queued; true when events are waiting already (the poll must not
  // sleep).
  virtual bool prepareToWait() = 0;
  // Reads what came and appends the events for the overlay; false, with the reason, when the display is gone.
  virtual bool dispatch(std::vector<DisplayEvent>* events, std::string* error) = 0;
  // How long the poll may sleep before the display has an event of its own to make (a held key's repeat) or
  // work of its own to do in dispatch() (asking for the next picture); nothing when it has none coming.
  virtual std::optional<std::chrono::milliseconds> timeUntilNextEvent() const { return std::nullopt; }

  // The activation token the trigger's caller had (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID), for the
  // next show() to ask for the focus with, where the display needs one; empty when it had none.
  virtual void setTriggerToken(const std::string& token) { (void)token; }

  // A token that lets an application started now take the focus (XDG_ACTIVATION_TOKEN), where the display
  // hands them out; empty elsewhere.
  virtual std::string activationToken() { return {}; }

  // Where the display system's library ends the process itself when the connection breaks (Xlib does), it
  // says so on standard error and runs `settle` first, so that what the host wrote is on disk; elsewhere
  // dispatch() reports the display gone and this is not called.
  virtual void whenLost(void (*settle)()) { (void)settle; }
};

}  // namespace host
