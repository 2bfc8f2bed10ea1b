/*
 * Carries messages over a stream socket as frames, a four-byte length followed by that many bytes,
 * and runs the service loop on top of them. The loop takes one request at a time: it reads a
 * desktop entry's path, sends the taken frame, launches the application and sends the answer.
 * After a failed send or receive the stream may stand in the middle of a frame, so the connection
 * can't be used further; the loop ends at that point.
 */
#include "catalogue/StartProtocol.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "catalogue/DesktopLaunch.h"

namespace host {

namespace {

// One send may accept just part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
// a false result instead of a SIGPIPE that would end the process.
bool sendAll(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads exactly `size` bytes before `deadline` (none: for ever).
bool receiveAll(int socket, char* data, std::size_t size,
                std::optional<std::chrono::steady_clock::time_point> deadline, bool* timedOut) {
  while (size > 0) {
    int wait = -1;
    // The remaining time is worked out again on each turn, so a peer that trickles single bytes
    // cannot stretch the deadline.
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      // Clamped at zero because poll takes a negative wait as "for ever".
      wait = static_cast<int>(std::max<long long>(0, left.count()));
    }
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      if (timedOut) *timedOut = true;
      return false;
    }
    if (polled < 0) return false;
    const ssize_t got = ::recv(socket, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes mean that the peer closed its end; timedOut stays untouched, which lets the
    // caller tell this from a timeout.
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool sendStartFrame(int socket, std::string_view payload) {
  return sendFrame(socket, payload, kMaxStartFrame);
}

std::optional<std::string> receiveStartFrame(int socket, int timeoutMs, bool* timedOut) {
  return receiveFrame(socket, timeoutMs, kMaxStartFrame, timedOut);
}

bool sendFrame(int socket, std::string_view payload, std::size_t maxBytes) {
  // Refused before a byte is sent, so the stream stays in step.
  if (payload.size() > maxBytes || payload.size() > UINT32_MAX) return false;
  const auto size = static_cast<std::uint32_t>(payload.size());
  // Most significant byte first: a size of 258 goes out as 0, 0, 1, 2.
  char header[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                    static_cast<char>(size >> 8), static_cast<char>(size)};
  return sendAll(socket, header, sizeof header) && sendAll(socket, payload.data(), payload.size());
}

std::optional<std::string> receiveFrame(int socket, int timeoutMs, std::size_t maxBytes, bool* timedOut) {
  if (timedOut) *timedOut = false;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // One deadline covers header and payload together; a negative timeout sets none.
  if (timeoutMs >= 0) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  unsigned char header[4];
  if (!receiveAll(socket, reinterpret_cast<char*>(header), sizeof header, deadline, timedOut))
    return std::nullopt;
  const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                             (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  // Checked before the allocation, so a wrong length cannot ask for more than maxBytes.
  if (size > maxBytes) return std::nullopt;
  std::string payload(size, '\0');
  if (!receiveAll(socket, payload.data(), size, deadline, timedOut)) return std::nullopt;
  return payload;
}

std::string takenFrame() {
  return "T";
}

bool isTakenFrame(const std::string& frame) {
  return frame == "T";
}

std::string startAnswer(bool started, const std::string& error) {
  std::string answer(1, started ? '1' : '0');
  // One byte is already taken by the '0', so the cut keeps the answer within a frame.
  if (!started) answer.append(error, 0, kMaxStartFrame - 1);
  return answer;
}

// Writes the error just on failure; a bare "0", a failure without a message, gets the general
// text.
bool readStartAnswer(const std::string& answer, std::string* error) {
  if (answer == "1") return true;
  *error = answer.size() > 1 && answer[0] == '0' ? answer.substr(1) : "the start service gave no answer";
  return false;
}

// Returns 0 once no further request can be read, which includes the peer closing its end, and 1
// when a reply cannot be sent.
int serveStarts(int socket) {
  // The service waits for none of the applications it starts: the system collects each one as it ends.
  ::signal(SIGCHLD, SIG_IGN);
  while (auto request = receiveStartFrame(socket, -1)) {
    if (!sendStartFrame(socket, takenFrame())) return 1;
    std::string error;
    // BySystem relies on SIGCHLD being ignored above; otherwise ended applications would remain as
    // zombies.
    const bool started = launchDesktopEntry(*request, Reaping::BySystem, &error);
    if (!sendStartFrame(socket, startAnswer(started, error))) return 1;
  }
  return 0;
}

}  // namespace host
