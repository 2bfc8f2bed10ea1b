// Starting the application of one desktop entry through GIO, as the desktop's own menus do.
#pragma once

#include <string>

namespace host {

// Who collects an application's process once it ends.
enum class Reaping {
  // GIO starts it through an intermediate child that exits at once: the caller is left nothing to reap.
  ByIntermediate,
  // The caller ignores SIGCHLD, so the system collects its children itself and the intermediate step is
  // not needed; one fork fewer per launch.
  BySystem,
};

// Starts the entry in `desktopFile` as it reads now: field codes expanded, no shell, a terminal for
// Terminal=true, the child in a session of its own with its standard input and output away from the caller's.
// False with a message in `error` when it could not be started.
bool launchDesktopEntry(const std::string& desktopFile, Reaping reaping, std::string* error);

}  // namespace host
