// Runs the launcher in a real window: the mouse and the fingers of a touch screen play the finger, keys fire
// activation events and turn the device, and the main queue follows the wall clock.
#pragma once

#include <cairo.h>

#include <functional>

namespace host {

struct InteractiveOptions {
  // Window pixels per screen point; made smaller when the window would not fit on the display.
  double windowScale{2.0};
  // The host's interface orientation when the window opens, 1 to 4.
  long orientation{1};
  // Told when a key turns the device, so that the host reports the new orientation.
  std::function<void(long orientation)> setOrientation;
  // Escape first backs the launcher out; when it had nothing to back out of, this closes the application a
  // launch opened, if any, and says whether it did.
  std::function<bool()> closeLaunchedApp;
  // Told at every turn of the event loop, to take what the host's services finished (launches) without
  // waiting for them.
  std::function<void()> eachTurn;
  // Told of every frame as it goes to the window, drawn at the window's pixels.
  std::function<void(cairo_surface_t* frame)> frameObserver;
  // Asked at every turn of the event loop whether the host changed what it shows by itself (a launch that
  // failed after it started); true asks for a new frame.
  std::function<bool()> poll;
  // Stop after this many turns of the event loop; 0 runs until the user quits. For tests.
  long maxFrames{0};
};

// Opens the window and runs until the user quits: 0 then, 2 when no window can be opened.
int runInteractive(const InteractiveOptions& options);

}  // namespace host
