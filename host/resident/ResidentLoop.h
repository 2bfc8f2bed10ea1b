// The resident host's loop: it sleeps in one poll over the display, the control socket, the catalogue's
// watch, the start service and the signals to end, answers the control socket's requests, and takes the
// overlay through its phases (hidden, showing until the first frame is up, shown) on whichever display it was
// given. The loop and input are in ResidentLoop.cpp, the phases in ResidentPhases.cpp.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "access/AccessBridge.h"
#include "cli/Options.h"
#include "display/Display.h"
#include "resident/ControlSocket.h"
#include "window/PointerRouter.h"

namespace host {

class CatalogueXdg;
class Host;

// A message on standard error, as the resident host gives them ("letterjump: ...").
void say(const std::string& message);
// Whether any of the launcher's windows shows.
bool overlayVisible();

class ResidentLoop {
 public:
  ResidentLoop(Host& host, Display& display, ControlServer& server, const DisplayOutput& output,
               const Options& options);
  // Runs until --quit, a signal to end (0), or until the display goes away or the poll fails (1).
  int run();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { Hidden, Showing, Shown };
  // While something moves, frames follow at this interval.
  static constexpr auto kFrameInterval = std::chrono::microseconds(16'667);

  // The loop (ResidentLoop.cpp).
  bool wait();
  void request(const std::string& command, const ControlServer::Reply& reply);
  bool readDisplay();
  void handle(const DisplayEvent& event);
  void advanceQueue(Clock::duration elapsed);
  ljp::Point toScreen(double x, double y) const;

  // The phases (ResidentPhases.cpp).
  void trigger(const ControlServer::Reply& reply);
  void placeOnOutput();
  void presentFirstFrame();
  void answerOnScreen();
  // Draw and show a frame; false, with the reason, when it cannot.
  bool drawInto(std::string* error);
  bool present(std::string* error);
  void drawFrame();
  void hideWindow();

  Host& host_;
  Display& display_;
  ControlServer& server_;
  const Options& options_;
  DisplayOutput output_;
  PointerRouter pointers_;
  access::AccessBridge access_;  // screen readers
  CatalogueXdg* catalogue_{nullptr};
  std::vector<DisplayEvent> events_;  // read from the display, kept for their memory
  Phase phase_{Phase::Hidden};
  std::vector<ControlServer::Reply> waiting_;  // triggers, answered once the first frame is on the screen
  std::vector<ControlServer::Reply> hiding_;   // hides, answered once the window is gone
  Clock::time_point nextFrame_{};
  bool dirty_{false};
  bool animating_{false};
  bool hadFocus_{false};
  bool hideAfterFirstFrame_{false};  // a hide came in the trigger's own turn
  bool resizedWhileShown_{false};    // the display resized the overlay: it is to be closed
  bool showAgainAfterHide_{false};   // closed for a new size: shown again once it has gone
  bool ending_{false};
  int status_{0};
};

}  // namespace host
