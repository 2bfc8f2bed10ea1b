// Gives HeadlessMutter: GNOME's compositor (Debian's mutter 43) run without a screen on one virtual monitor
// of a known size, as an unprivileged user, with a private session bus of its own that its clients share. It
// offers xdg-shell and xdg-activation but no layer-shell, screencopy or virtual input devices.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "WaylandSession.h"

namespace lj::test {

class HeadlessMutter : public WaylandSession {
 public:
  static std::optional<std::string> missing() {
    for (const char* program : {"mutter", "dbus-daemon", "setpriv"})
      if (!SessionUser::installed(program))
        return std::string(program) + " is not installed (scripts/bootstrap installs it)";
    return std::nullopt;
  }

  explicit HeadlessMutter(int width = 1280, int height = 800) : width_(width), height_(height) {
    if (!error_.empty()) return;
    bus_ = std::make_unique<ChildProcess>(
        user_.command({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}),
        user_.environment(), user_.home());
    if (auto line = bus_->readLine(std::chrono::seconds(20)); line && !line->empty()) busAddress_ = *line;
    if (busAddress_.empty()) {
      fail("the session bus did not start");
      return;
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // GSETTINGS_BACKEND=memory: nothing of dconf written, and no settings of the machine's read.
    launch({"mutter", "--wayland", "--headless", "--no-x11", "--virtual-monitor", size},
           environment({"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"}), std::chrono::seconds(30));
  }
  ~HeadlessMutter() override {
    stop();
    bus_.reset();
  }

  int width() const { return width_; }
  int height() const { return height_; }
  // The private session bus's address, in the session's environment as DBUS_SESSION_BUS_ADDRESS.
  const std::string& busAddress() const { return busAddress_; }

  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const override {
    std::vector<std::string> env = WaylandSession::environment({"DBUS_SESSION_BUS_ADDRESS=" + busAddress_});
    for (const auto& change : extra) set(env, change);
    return env;
  }

 private:
  int width_, height_;
  std::unique_ptr<ChildProcess> bus_;
  std::string busAddress_;
};

}  // namespace lj::test
