#include "display/DisplayFactory.h"

#include <cstdlib>
#include <iterator>

#include "display/sdl/SdlBackend.h"
#include "display/x11/X11Backend.h"

namespace host {

namespace {

// A display system the resident host can show the overlay on: the variable that names a session's display
// of that system, and how its back-end is opened. Tried in this order.
struct BackEnd {
  const char* variable;
  std::unique_ptr<Display> (*open)(std::string* error);
};

constexpr BackEnd kBackEnds[] = {
    {"DISPLAY", openX11Backend},
};

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

std::unique_ptr<Display> openDisplay(std::string* error) {
  std::string failures, variables;
  for (const BackEnd& backEnd : kBackEnds) {
    variables += (variables.empty() ? "" : ", ") + std::string(backEnd.variable);
    if (!named(backEnd.variable)) continue;
    std::string why;
    if (auto display = backEnd.open(&why)) return display;
    failures += (failures.empty() ? "" : "; ") + why;
  }
  if (!failures.empty()) {
    *error = failures;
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
