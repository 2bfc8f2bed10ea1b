/*
 * Carries the talk between the host and its start service as frames, a four-byte length and then
 * the payload, and runs the service's loop. The small text builders and their readers sit on top
 * of the frame calls and must change in pairs. In serveStarts each request is counted, confirmed
 * as taken, launched and answered in that order, and a launch that started is then watched by
 * process id until it ends or its time is up. One thread does all this; the SIGCHLD handler shares
 * only the pipe with it.
 */
#include "launch/StartProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "launch/DesktopLaunch.h"

namespace host {

namespace {

// A stream socket may accept part of the data, so the rest is sent in further rounds. MSG_NOSIGNAL
// makes a closed peer a plain failure here instead of a SIGPIPE that would end the process.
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
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      // A deadline already past gives a wait of 0, so bytes that have arrived are still read
      // before a time-out is reported.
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
    // 0 means the other side closed; `timedOut` stays false, which tells this from a time-out.
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The service's wake-up when a child ends: SIGCHLD writes a byte that its poll sees.
int childEnded[2] = {-1, -1};

// Runs as a signal handler, so it only calls write and puts errno back for the code it
// interrupted. When the pipe is full the byte is dropped without harm, as those already in it wake
// the poll.
void onChildEnded(int) {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(childEnded[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool sendStartFrame(int socket, std::string_view payload) {
  return sendFrame(socket, payload, kMaxStartFrame);
}

std::optional<std::string> receiveStartFrame(int socket, int timeoutMs, bool* timedOut) {
  return receiveFrame(socket, timeoutMs, kMaxStartFrame, timedOut);
}

bool sendFrame(int socket, std::string_view payload, std::size_t maxBytes) {
  if (payload.size() > maxBytes || payload.size() > UINT32_MAX) return false;
  const auto size = static_cast<std::uint32_t>(payload.size());
  // Highest byte first: a payload of 300 bytes is announced as 0, 0, 1, 44.
  char header[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                    static_cast<char>(size >> 8), static_cast<char>(size)};
  return sendAll(socket, header, sizeof header) && sendAll(socket, payload.data(), payload.size());
}

std::optional<std::string> receiveFrame(int socket, int timeoutMs, std::size_t maxBytes, bool* timedOut) {
  if (timedOut) *timedOut = false;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // One deadline covers header and payload together, so a slow sender cannot have the time-out
  // twice.
  if (timeoutMs >= 0) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  unsigned char header[4];
  if (!receiveAll(socket, reinterpret_cast<char*>(header), sizeof header, deadline, timedOut))
    return std::nullopt;
  const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                             (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  // Checked before the buffer is allocated. The payload stays unread, so the next read would not
  // begin at a header and the conversation cannot go on.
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
  // One byte less than the bound leaves room for the leading digit; a longer reason is cut rather
  // than refused by sendFrame.
  if (!started) answer.append(error, 0, kMaxStartFrame - 1);
  return answer;
}

bool readStartAnswer(const std::string& answer, std::string* error) {
  if (answer == "1") return true;
  *error = answer.size() > 1 && answer[0] == '0' ? answer.substr(1) : "the start service gave no answer";
  return false;
}

std::string launchNoteFrame(const LaunchNote& note) {
  // Request 7 gives "K7" when it went well and "E7 reason" when it failed. The letters differ from
  // the first characters of the taken frame and the answers, so a reader can tell them apart.
  std::string frame(1, note.failure.empty() ? 'K' : 'E');
  frame += std::to_string(note.request);
  if (!note.failure.empty()) frame.append(" ").append(note.failure, 0, kMaxStartFrame / 2);
  return frame;
}

std::optional<LaunchNote> readLaunchNote(const std::string& frame) {
  if (frame.size() < 2 || (frame[0] != 'K' && frame[0] != 'E')) return std::nullopt;
  char* end = nullptr;
  LaunchNote note;
  note.request = std::strtoull(frame.c_str() + 1, &end, 10);
  if (end == frame.c_str() + 1 || note.request == 0) return std::nullopt;
  if (frame[0] == 'E') {
    // A failure note needs a reason, because an empty `failure` would read as a launch that went
    // well.
    if (*end != ' ' || end[1] == '\0') return std::nullopt;
    note.failure = std::string(end + 1);
  } else if (*end != '\0') {
    return std::nullopt;
  }
  return note;
}

int serveStarts(int socket) {
  using Clock = std::chrono::steady_clock;
  // The service collects the processes it starts itself, so that it learns how each one's first second went.
  if (::pipe2(childEnded, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = onChildEnded;
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGCHLD, &action, nullptr);

  struct Watched {
    std::uint64_t request;
    Clock::time_point until;
    std::string desktopFile;
  };
  std::map<pid_t, Watched> watched;
  std::uint64_t requests = 0;
  for (;;) {
    int wait = -1;
    const auto now = Clock::now();
    for (const auto& [pid, watch] : watched) {
      // Rounded up: 0.4 ms left waits 1 ms, where rounding down would make poll return at once,
      // over and over, until the time is reached.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(watch.until - now).count();
      wait = static_cast<int>(std::max<long long>(0, wait < 0 ? left : std::min<long long>(wait, left)));
    }
    pollfd ready[2] = {{socket, POLLIN, 0}, {childEnded[0], POLLIN, 0}};
    if (::poll(ready, 2, wait) < 0 && errno != EINTR) return 1;
    char drained[64];
    // Emptied before the children are collected: one that ends after this leaves a new byte and
    // wakes the next poll.
    while (::read(childEnded[0], drained, sizeof drained) > 0) {
    }
    // Every child that ended is collected; a watched one's end says whether its launch failed, and what it
    // had become is looked at before it is collected.
    for (;;) {
      siginfo_t ended{};
      // WNOWAIT leaves the ended child uncollected, so its pid still names it when
      // endedAsLaunchHelper looks at it.
      if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid <= 0) break;
      const pid_t pid = ended.si_pid;
      auto found = watched.find(pid);
      const bool asHelper = found != watched.end() && endedAsLaunchHelper(pid);
      int status = 0;
      // Children no longer watched are collected here as well, without a note.
      if (::waitpid(pid, &status, 0) != pid || found == watched.end()) continue;
      const std::string failure = launchFailureReason(found->second.desktopFile, status, asHelper);
      if (!sendStartFrame(socket, launchNoteFrame({found->second.request, failure}))) return 1;
      watched.erase(found);
    }
    // The rest of a child's life is its own: it is collected whenever it ends.
    for (auto it = watched.begin(); it != watched.end();) {
      if (it->second.until > Clock::now()) {
        ++it;
        continue;
      }
      if (!sendStartFrame(socket, launchNoteFrame({it->second.request, {}}))) return 1;
      it = watched.erase(it);
    }
    // After an interrupted poll, revents still holds its initial zeros and the loop goes round
    // again. A hang-up goes on to the read below, which finds the end of the conversation.
    if (!(ready[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // The host writes a request whole, so the rest of one that began arrives at once.
    auto request = receiveStartFrame(socket, 5000);
    if (!request) return 0;
    // Counted even when the launch then fails, to keep step with the host's own numbering: if
    // request 1 is refused and 2 starts, the note says 2.
    ++requests;
    // Said before anything is started: a request the host never saw taken was not acted on.
    if (!sendStartFrame(socket, takenFrame())) return 1;
    std::string error;
    pid_t process = 0;
    const bool started = launchDesktopEntry(*request, Reaping::ByCaller, &error, &process);
    if (!sendStartFrame(socket, startAnswer(started, error))) return 1;
    // Entered only after the answer is sent, so a note never precedes its answer. A child that has
    // already ended is not missed, since collecting happens only at the top of the loop.
    if (started && process > 0)
      watched[process] = {requests, Clock::now() + std::chrono::milliseconds(kLaunchWatchMs), *request};
  }
}

}  // namespace host
