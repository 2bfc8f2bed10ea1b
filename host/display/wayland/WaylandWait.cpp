/*
 * Reads the Wayland connection without blocking past a limit, and turns its errors into words.
 * Both public readers go through one helper that sends what is queued, polls, reads and
 * dispatches, so listeners run inside these calls, on the caller's thread.
 */
#include "display/wayland/WaylandWait.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace host {

std::string connectionError(wl_display* display) {
  const int code = wl_display_get_error(display);
  if (code == EPROTO) {
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    const uint32_t error = wl_display_get_protocol_error(display, &interface, &id);
    return std::string("the compositor ended the connection for a protocol error (") +
           (interface ? interface->name : "unknown object") + " error " + std::to_string(error) + ")";
  }
  if (code == 0 || code == EPIPE || code == ECONNRESET) return "the compositor closed the connection";
  return std::string("the connection to the compositor broke: ") + std::strerror(code);
}

namespace {

// One read of the descriptor, waiting up to `timeoutMs` (0: not at all); false when the connection broke.
bool readOnce(wl_display* display, int timeoutMs) {
  // Preparing fails while events are still queued. They are dispatched first, or the poll could
  // sleep on an answer already read.
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) return false;
  // Requests must leave before the wait for their answers. EAGAIN means that the socket is full,
  // and the rest stays queued.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return false;
  }
  pollfd fd{wl_display_get_fd(display), POLLIN, 0};
  const int n = ::poll(&fd, 1, timeoutMs);
  if (n > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR))) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    // A prepared read has to be either read or cancelled. A timeout or an interrupted poll ends
    // here and doesn't count as a broken connection.
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace

bool readDisplay(wl_display* display, std::string* error) {
  if (readOnce(display, 0) && wl_display_get_error(display) == 0) return true;
  if (error) *error = connectionError(display);
  return false;
}

WaitResult waitOnDisplay(wl_display* display, const std::function<bool()>& done,
                         std::chrono::milliseconds limit, std::string* error) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + limit;
  if (wl_display_dispatch_pending(display) < 0) {
    if (error) *error = connectionError(display);
    return WaitResult::Lost;
  }
  // The condition is checked before the clock, so an answer that came with the last read still
  // counts as Done.
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return WaitResult::TimedOut;
    // The cast drops fractions: with 2.7 ms left it gives 2, and the added one makes the poll last
    // 3 rather than wake early.
    if (!readOnce(display, static_cast<int>(left.count()) + 1) || wl_display_get_error(display) != 0) {
      if (error) *error = connectionError(display);
      return WaitResult::Lost;
    }
  }
  return WaitResult::Done;
}

}  // namespace host
