#include "display/DisplayFactory.h"

#include <cstdlib>
#include <iterator>

#include "display/sdl/SdlBackend.h"
#include "display/wayland/WaylandDisplay.h"
#include "display/x11/X11Backend.h"

namespace host {

namespace {

// A display system the resident host can show the overlay on: the variable that names a session's display
// of that system, and how its back-end is opened. Tried in this order.
struct BackEnd {
  const char* name;  // as --backend takes it
  const char* variable;
  std::unique_ptr<Display> (*open)(std::string* error);
};

std::unique_ptr<Display> openWaylandBackend(std::string* error) {
  return WaylandDisplay::open(error);
}

// A Wayland session's compositor first: its X server (Xwayland) shows X11 windows under the compositor's
// rules, where no overlay can be above everything or take the keyboard.
constexpr BackEnd kBackEnds[] = {
    {"wayland", "WAYLAND_DISPLAY", openWaylandBackend},
    {"x11", "DISPLAY", openX11Backend},
};

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

std::unique_ptr<Display> openDisplay(const std::string& backend, std::string* error) {
  std::string failures, variables, names;
  for (const BackEnd& backEnd : kBackEnds) {
    variables += (variables.empty() ? "" : ", ") + std::string(backEnd.variable);
    names += (names.empty() ? "" : ", ") + std::string(backEnd.name);
    if (!backend.empty() && backend != backEnd.name) continue;
    // Chosen by name, a back-end tries its system's default display when the variable is not set.
    if (backend.empty() && !named(backEnd.variable)) continue;
    std::string why;
    if (auto display = backEnd.open(&why)) return display;
    failures += (failures.empty() ? "" : "; ") + why;
  }
  if (!failures.empty()) {
    *error = failures;
  } else if (!backend.empty()) {
    *error = "no display back-end \"" + backend + "\" (there are " + names + ")";
  } else {
    *error = "no display to show the launcher on: " +
             (std::size(kBackEnds) == 1 ? variables + " is not set" : "none of " + variables + " is set");
  }
  return nullptr;
}

std::unique_ptr<DisplayWindow> newWindow() {
  return newSdlWindow();
}

}  // namespace host
