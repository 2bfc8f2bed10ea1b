// Waiting on a Wayland connection for an answer, with a limit: the host must not hang on a compositor that
// stops answering while a trigger waits.
#pragma once

#include <chrono>
#include <functional>
#include <string>

struct wl_display;

namespace host {

enum class WaitResult { Done, TimedOut, Lost };

// Dispatches the connection's events until `done` says yes, the time is up or the connection breaks (the
// reason in *error then).
WaitResult waitOnDisplay(wl_display* display, const std::function<bool()>& done,
                         std::chrono::milliseconds limit, std::string* error);

// Reads what has come on the connection without waiting and dispatches it; false, with the reason, when the
// connection is broken.
bool readDisplay(wl_display* display, std::string* error);

// Why the connection is broken, in words.
std::string connectionError(wl_display* display);

}  // namespace host
