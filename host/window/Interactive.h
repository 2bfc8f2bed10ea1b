// Runs the launcher in a real window: the mouse plays the finger, keys fire activation events, and the main
// queue follows the wall clock.
#pragma once

namespace host {

struct InteractiveOptions {
  // Window pixels per screen point.
  double windowScale{1.0};
  // Stop after this many turns of the event loop; 0 runs until the user quits. For tests.
  long maxFrames{0};
};

// Opens the window and runs until the user quits: 0 then, 2 when no window can be opened.
int runInteractive(const InteractiveOptions& options);

}  // namespace host
