#include "resident/ControlSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

constexpr const char* kSocketName = "control";
constexpr const char* kLockName = "resident.lock";

std::string systemError(int error) {
  return std::strerror(error);
}

bool fillAddress(const std::string& path, sockaddr_un* address, std::string* error) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) {
    *error = "the socket path " + path + " is too long";
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A line shown in a log: printable ASCII as it is, every other byte as \xNN, cut after 64 bytes.
std::string printable(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (bytes.size() > 64) out += "...";
  return out;
}

bool isCommand(const std::string& line) {
  return line == "trigger" || line == "hide" || line == "quit";
}

}  // namespace

std::optional<std::string> control::folder(std::string* error) {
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
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022)) {
    *error = "XDG_RUNTIME_DIR (" + dir + ") is not a folder of this user that only this user may write to";
    return std::nullopt;
  }
  const std::string ours = dir + "/letterjump";
  if (::mkdir(ours.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make " + ours + ": " + systemError(errno);
    return std::nullopt;
  }
  // Opened without following a link, so that what is checked is what is used.
  const int fd = ::open(ours.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    *error = ours + (why == ELOOP || why == ENOTDIR
                         ? std::string(" is not a folder (a link or a file); refusing it")
                         : ": " + systemError(why));
    return std::nullopt;
  }
  struct stat own {};
  const bool statted = ::fstat(fd, &own) == 0;
  bool ok = statted && own.st_uid == ::geteuid();
  if (ok && (own.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  if (!ok) {
    *error = ours + " is not a folder of this user";
    return std::nullopt;
  }
  return ours;
}

// ---------------------------------------------------------------------------------------------------------
// The server

void ControlServer::Reply::send(const std::string& line) const {
  if (server_) server_->answer(id_, line);
}

ControlServer::~ControlServer() {
  while (!connections_.empty()) close(connections_.size() - 1);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool ControlServer::listen(const std::string& folder, std::string* error, pid_t* runningPid) {
  const std::string lockPath = folder + "/" + kLockName;
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    *error = "cannot open " + lockPath + ": " + systemError(errno);
    return false;
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    if (why != EWOULDBLOCK) {
      *error = "cannot lock " + lockPath + ": " + systemError(why);
      return false;
    }
    char text[32] = {};
    const ssize_t n = ::pread(lockFd_, text, sizeof text - 1, 0);
    const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    if (runningPid) *runningPid = static_cast<pid_t>(pid);
    *error = "a resident host runs already for this user" +
             (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string());
    return false;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lockFd_, 0) != 0 || ::pwrite(lockFd_, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
    *error = "cannot write " + lockPath + ": " + systemError(errno);
    return false;
  }

  const std::string path = folder + "/" + kSocketName;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // The lock is ours, so no live host listens there: a socket is one a host that died left.
    if (!S_ISSOCK(st.st_mode)) {
      *error = path + " is not a socket (" + (S_ISLNK(st.st_mode) ? "a link" : "a file") +
               "); refusing to replace it";
      return false;
    }
    if (::unlink(path.c_str()) != 0) {
      *error = "cannot replace the stale socket " + path + ": " + systemError(errno);
      return false;
    }
  } else if (errno != ENOENT) {
    *error = "cannot look at " + path + ": " + systemError(errno);
    return false;
  }

  sockaddr_un address;
  if (!fillAddress(path, &address, error)) return false;
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    *error = "cannot make the control socket: " + systemError(errno);
    return false;
  }
  // Made 0600 from the start: there is no moment at which another user could connect.
  const mode_t previous = ::umask(0177);
  const int bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  ::umask(previous);
  if (bound != 0 || ::listen(listenFd_, SOMAXCONN) != 0) {
    *error = "cannot listen on " + path + ": " + systemError(bound != 0 ? bindError : errno);
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  path_ = path;
  return true;
}

std::vector<int> ControlServer::descriptors() const {
  std::vector<int> fds;
  // A full table leaves the rest waiting in the listen queue instead of growing without bound.
  if (listenFd_ >= 0 && connections_.size() < control::kMaxConnections) fds.push_back(listenFd_);
  for (const auto& connection : connections_) fds.push_back(connection.fd);
  return fds;
}

std::optional<std::chrono::milliseconds> ControlServer::timeUntilDeadline() const {
  std::optional<std::chrono::steady_clock::time_point> earliest;
  for (const auto& connection : connections_)
    if (!connection.asked && (!earliest || connection.deadline < *earliest)) earliest = connection.deadline;
  if (!earliest) return std::nullopt;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*earliest - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

void ControlServer::serve(int fd) {
  if (fd == listenFd_) {
    accept();
  } else {
    for (auto& connection : connections_)
      if (connection.fd == fd) {
        read(connection);
        break;
      }
  }
  dropExpired();
}

void ControlServer::accept() {
  while (connections_.size() < control::kMaxConnections) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        log("control socket: cannot accept: " + systemError(errno));
      return;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      log("control socket: refused a connection from user id " + std::to_string(peer.uid) + " (pid " +
          std::to_string(peer.pid) + "): only this user's own programs may ask");
      ::close(fd);
      continue;
    }
    connections_.push_back(
        Connection{fd, nextId_++, {}, std::chrono::steady_clock::now() + control::kLineDeadline, false});
  }
}

void ControlServer::read(Connection& connection) {
  char buffer[256];
  const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  const std::size_t index = static_cast<std::size_t>(&connection - connections_.data());
  if (n <= 0) {
    if (!connection.asked) log("control socket: a connection closed before it sent a whole line");
    close(index);
    return;
  }
  // One line per connection: what follows it is not read.
  if (connection.asked) return;
  connection.line.append(buffer, static_cast<std::size_t>(n));
  const std::size_t newline = connection.line.find('\n');
  if (newline == std::string::npos) {
    if (connection.line.size() > control::kMaxLine) {
      log("control socket: refused a request longer than " + std::to_string(control::kMaxLine) + " bytes");
      answer(connection.id, "error: request too long");
    }
    return;
  }
  std::string line = connection.line.substr(0, newline);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > control::kMaxLine) {
    log("control socket: refused a request longer than " + std::to_string(control::kMaxLine) + " bytes");
    answer(connection.id, "error: request too long");
    return;
  }
  if (!isCommand(line)) {
    log("control socket: refused an unknown request \"" + printable(line) + "\"");
    answer(connection.id, "error: unknown request");
    return;
  }
  connection.asked = true;
  connection.line.clear();
  const std::uint64_t id = connection.id;
  // The handler may answer at once, which closes the connection: nothing of it is touched afterwards.
  if (handler_)
    handler_(line, Reply(this, id));
  else
    answer(id, "error: not ready");
}

void ControlServer::dropExpired() {
  const auto now = std::chrono::steady_clock::now();
  for (std::size_t i = connections_.size(); i-- > 0;) {
    if (connections_[i].asked || connections_[i].deadline > now) continue;
    log("control socket: dropped a connection that sent no whole line within " +
        std::to_string(control::kLineDeadline.count()) + " ms");
    close(i);
  }
}

void ControlServer::answer(std::uint64_t id, const std::string& line) {
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    if (connections_[i].id != id) continue;
    const std::string text = line + "\n";
    // A peer that does not read its answer loses it; the host never waits on one.
    if (::send(connections_[i].fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
      log("control socket: an answer could not be sent: " + systemError(errno));
    close(i);
    return;
  }
}

void ControlServer::close(std::size_t index) {
  ::close(connections_[index].fd);
  connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
}

// ---------------------------------------------------------------------------------------------------------
// The client

control::AskResult control::ask(const std::string& folder, const std::string& command,
                                std::chrono::milliseconds limit, std::string* answer, std::string* error) {
  const std::string path = folder + "/" + kSocketName;
  struct stat st {};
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
  if (!fillAddress(path, &address, error)) return AskResult::Refused;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = "cannot make a socket: " + systemError(errno);
    return AskResult::Refused;
  }
  auto fail = [&](AskResult result, std::string message) {
    ::close(fd);
    *error = std::move(message);
    return result;
  };
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) return fail(AskResult::NoHost, "");
    return fail(AskResult::Refused, "cannot connect to " + path + ": " + systemError(errno));
  }
  const std::string line = command + "\n";
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
    return fail(AskResult::Refused, "cannot send to " + path + ": " + systemError(errno));

  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string got;
  while (got.find('\n') == std::string::npos && got.size() <= kMaxLine * 4) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return fail(AskResult::Refused, "the resident host did not answer in time");
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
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

}  // namespace host
