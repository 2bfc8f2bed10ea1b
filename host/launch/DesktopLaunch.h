// Starting the application of one desktop entry through GIO, as the desktop's own menus do.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// Who collects an application's process once it ends.
enum class Reaping {
  // GIO starts it through an intermediate child that exits at once: the caller is left nothing to reap.
  ByIntermediate,
  // The caller collects the process it is given (see launchDesktopEntry's `process`) itself, or ignores
  // SIGCHLD so that the system does; the intermediate step is not needed, one fork fewer per launch.
  ByCaller,
};

// Starts the entry in `desktopFile` as it reads now: field codes expanded, no shell, a terminal for
// Terminal=true, the child in a session of its own with its standard input from /dev/null and its standard
// output and error to the user's journal where there is one, else /dev/null: never the caller's. False with a
// message in `error` when it could not be started. With Reaping::ByCaller, `process` (when given) receives
// the process started: GIO's launch helper, which runs the application in its place or exits with 127 (not
// found) or 126 (not runnable) when it cannot.
bool launchDesktopEntry(const std::string& desktopFile, Reaping reaping, std::string* error,
                        pid_t* process = nullptr);

// Whether the process `pid`, ended but not yet collected, ended without ever becoming the application: it
// is still GIO's launch helper, which could not run the program (its exit status does not say why).
bool endedAsLaunchHelper(pid_t pid);

// Why the application of `desktopFile` did not start, when the process launchDesktopEntry started ended
// within its first moments with `waitStatus`, `asHelper` telling whether it was still the launch helper:
// the program or its interpreter not found or not runnable. Empty when that end is no launch failure (the
// application ran, and ended as it chose).
std::string launchFailureReason(const std::string& desktopFile, int waitStatus, bool asHelper);

}  // namespace host
