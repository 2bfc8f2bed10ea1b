// The desktop's notifications (the freedesktop notification service on the session bus, through GDBus): how
// the host tells the user of a launch that failed outside its own window.
#pragma once

#include <string>

namespace host {

class DesktopNotification {
 public:
  // The name the notifications carry as their sender.
  static constexpr const char* kApplicationName = "Letterjump";

  // Sends "Cannot open NAME" with the reason, when a session bus exists (its address in the environment, or
  // the user's bus socket in $XDG_RUNTIME_DIR); it does not wait for the service's answer. False when there
  // is no session bus or the message could not be sent.
  static bool launchFailed(const std::string& name, const std::string& reason);
};

}  // namespace host
