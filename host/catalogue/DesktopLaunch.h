// Starting the application of one desktop entry through GIO, as the desktop's own menus do.
#pragma once

#include <string>

namespace host {

// Starts the entry in `desktopFile` as it reads now: field codes expanded, no shell, a terminal for
// Terminal=true, the child in a session of its own with its standard input and output away from the caller's.
// False with a message in `error` when it could not be started.
bool launchDesktopEntry(const std::string& desktopFile, std::string* error);

}  // namespace host
