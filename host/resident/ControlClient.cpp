/*
 * Finds or makes the private folder that holds the control socket, then carries one request over
 * that socket and brings back one line. A caller first gets the path from folder() and hands it to
 * ask(), which builds the address with socketAddress(), connects, sends and polls until a newline
 * comes or the time runs out. The server builds its address with the same function, so both ends
 * meet at one path. No state is kept between calls: each ask() opens a connection of its own and
 * closes it on every return.
 */
#include "resident/ControlClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host::control {

namespace {

std::string systemError(int error) {
  return std::strerror(error);
}

}  // namespace

std::optional<std::string> folder(std::string* error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) {
    *error = "XDG_RUNTIME_DIR is not set; the resident host's control socket lives in that folder";
    return std::nullopt;
  }
  const std::string dir = runtime;
  if (dir.front() != '/') {
    *error = "XDG_RUNTIME_DIR (" + dir + ") is not an absolute path";
    return std::nullopt;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    *error = "XDG_RUNTIME_DIR (" + dir + "): " + systemError(errno);
    return std::nullopt;
  }
  const uid_t user = ::geteuid();
  // The mask 022 is write permission for group and others: a folder of mode 0755 passes, one of
  // mode 0775 is refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != user || (st.st_mode & 022)) {
    *error = "XDG_RUNTIME_DIR (" + dir + ") is not a folder of this user that only this user may write to";
    return std::nullopt;
  }
  const std::string ours = dir + "/letterjump";
  // Opened without following a link, so that what is checked is what is used; made first when missing.
  const auto open = [&ours] { return ::open(ours.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
  int fd = open();
  if (fd < 0 && errno == ENOENT) {
    // EEXIST is no failure: another process may have made the folder since the first open, and the
    // second open then judges what is there.
    if (::mkdir(ours.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot make " + ours + ": " + systemError(errno);
      return std::nullopt;
    }
    fd = open();
  }
  if (fd < 0) {
    // Saved first, since building the message may change errno.
    const int why = errno;
    *error = ours + (why == ELOOP || why == ENOTDIR
                         ? std::string(" is not a folder (a link or a file); refusing it")
                         : ": " + systemError(why));
    return std::nullopt;
  }
  struct stat own {};
  const bool statted = ::fstat(fd, &own) == 0;
  bool ok = statted && own.st_uid == user;
  // Works on the open descriptor, so the mode changed is that of the folder just checked. One
  // found at 0755, say, is tightened to 0700 rather than refused.
  if (ok && (own.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  if (!ok) {
    *error = ours + " is not a folder of this user";
    return std::nullopt;
  }
  return ours;
}

bool socketAddress(const std::string& path, sockaddr_un* address, std::string* error) {
  *address = {};
  address->sun_family = AF_UNIX;
  // An equal size is refused too, because the terminating zero needs a byte: with a 108-byte
  // sun_path, 107 characters is the longest path that fits.
  if (path.size() >= sizeof address->sun_path) {
    *error = "the socket path " + path + " is too long";
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

AskResult ask(const std::string& folder, const std::string& command, std::chrono::milliseconds limit,
              std::string* answer, std::string* error) {
  const std::string path = folder + "/" + kSocketName;
  struct stat st {};
  // lstat rather than stat, so that a link shows as a link and is refused below.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return AskResult::NoHost;
    *error = "cannot look at " + path + ": " + systemError(errno);
    return AskResult::Refused;
  }
  if (!S_ISSOCK(st.st_mode)) {
    *error =
        path + " is not a socket (" + (S_ISLNK(st.st_mode) ? "a link" : "a file") + "); not following it";
    return AskResult::Refused;
  }
  sockaddr_un address;
  if (!socketAddress(path, &address, error)) return AskResult::Refused;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = "cannot make a socket: " + systemError(errno);
    return AskResult::Refused;
  }
  // Every failure after the socket is made goes through here, so the descriptor is closed once.
  // Callers build the message before the call, while errno still belongs to the step that failed.
  auto fail = [&](AskResult result, std::string message) {
    ::close(fd);
    *error = std::move(message);
    return result;
  };
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // ECONNREFUSED is what a socket file left by a dead host gives; ENOENT means it vanished after
    // the lstat.
    if (errno == ECONNREFUSED || errno == ENOENT) return fail(AskResult::NoHost, "");
    return fail(AskResult::Refused, "cannot connect to " + path + ": " + systemError(errno));
  }
  const std::string line = command + "\n";
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
  // process.
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
    return fail(AskResult::Refused, "cannot send to " + path + ": " + systemError(errno));

  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string got;
  // One deadline covers the whole answer, however many pieces it comes in. The size bound, 4 * 264
  // = 1056 bytes, ends the loop for a peer that never sends a newline; what came is then returned
  // whole.
  while (got.find('\n') == std::string::npos && got.size() <= kMaxLine * 4) {
    // Rounded up, so that 0.3 ms left polls for 1 ms instead of counting as expired.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return fail(AskResult::Refused, "the resident host did not answer in time");
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // A poll that timed out goes round again, and the check of the time left ends the wait.
    if (ready <= 0) continue;
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(AskResult::Refused, "the resident host closed the connection without an answer");
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  *answer = got.substr(0, got.find('\n'));
  return AskResult::Answered;
}

}  // namespace host::control
