#include "resident/ControlSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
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

std::string systemError(int error) {
  return std::strerror(error);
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

// Whether the peer has closed its end: a request it sent before is nobody's any more.
bool peerGone(int fd) {
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

// Reads and forgets what a peer sent that will not be read: a socket closed with unread bytes may reach its
// peer as a reset rather than as the answer written before.
void discardInput(int fd) {
  char buffer[256];
  for (int i = 0; i < 64 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
  }
}

// How long the listening socket rests when no descriptor is left for a new connection.
constexpr std::chrono::milliseconds kAcceptPause{100};

}  // namespace

std::size_t control::connectionLimit() {
  constexpr std::size_t kLeast = 16;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
  return allowed > kReservedDescriptors + kLeast ? allowed - kReservedDescriptors : kLeast;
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
  const std::string lockPath = folder + "/" + control::kLockName;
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

  const std::string path = folder + "/" + control::kSocketName;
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
  if (!control::socketAddress(path, &address, error)) return false;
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
  // A full table of connections that all wait for their answers leaves the rest in the listen queue.
  const bool full = connections_.size() >= limit_ && oldestIdle() == connections_.size();
  if (listenFd_ >= 0 && !full && !acceptPausedUntil_) fds.push_back(listenFd_);
  for (const auto& connection : connections_) fds.push_back(connection.fd);
  return fds;
}

std::optional<std::chrono::milliseconds> ControlServer::timeUntilDeadline() const {
  std::optional<std::chrono::steady_clock::time_point> earliest = acceptPausedUntil_;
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

std::size_t ControlServer::oldestIdle() const {
  // Connections are kept in the order they came.
  for (std::size_t i = 0; i < connections_.size(); ++i)
    if (!connections_[i].asked) return i;
  return connections_.size();
}

void ControlServer::accept() {
  std::size_t dropped = 0;
  const auto dropOldestIdle = [this, &dropped] {
    const std::size_t index = oldestIdle();
    if (index == connections_.size()) return false;
    close(index);
    ++dropped;
    return true;
  };
  while (connections_.size() < limit_ || oldestIdle() < connections_.size()) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && dropOldestIdle()) continue;
      if (errno == EMFILE || errno == ENFILE) {
        log("control socket: no descriptor is left for a new connection: " + systemError(errno));
        acceptPausedUntil_ = std::chrono::steady_clock::now() + kAcceptPause;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        log("control socket: cannot accept: " + systemError(errno));
      }
      break;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      log("control socket: refused a connection from user id " + std::to_string(peer.uid) + " (pid " +
          std::to_string(peer.pid) + "): only this user's own programs may ask");
      ::close(fd);
      continue;
    }
    if (connections_.size() >= limit_) dropOldestIdle();
    connections_.push_back(
        Connection{fd, nextId_++, {}, std::chrono::steady_clock::now() + control::kLineDeadline, false});
  }
  if (dropped > 0)
    log("control socket: closed the " +
        (dropped == 1 ? std::string("oldest idle connection")
                      : std::to_string(dropped) + " oldest idle connections") +
        ", to stay within " + std::to_string(limit_) + " connections");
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
  // Nobody waits for a request whose peer has gone, or that is read past the connection's deadline (the host
  // was stopped meanwhile, say): it is not carried out, so that an overlay nobody asks for any more never
  // opens.
  if (peerGone(connection.fd)) {
    log("control socket: a \"" + line + "\" whose client had gone was not carried out");
    close(index);
    return;
  }
  if (std::chrono::steady_clock::now() > connection.deadline) {
    log("control socket: a \"" + line + "\" read after its deadline was not carried out");
    answer(connection.id, "error: the request was not read within " +
                              std::to_string(control::kLineDeadline.count()) + " ms");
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
  if (acceptPausedUntil_ && *acceptPausedUntil_ <= now) acceptPausedUntil_.reset();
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

void ControlServer::failAll(const std::string& line) {
  // Those accepted first, which gives their descriptors back for those still in the queue.
  while (!connections_.empty()) {
    discardInput(connections_.back().fd);
    answer(connections_.back().id, line);
  }
  if (listenFd_ >= 0) {
    // Gone from the folder first, so that every connection that can still come is in the queue already; a
    // command that comes later finds no host.
    ::unlink(path_.c_str());
    for (;;) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        break;
      }
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        continue;
      }
      // Answered one at a time: the queue may hold more connections than descriptors are left.
      connections_.push_back(Connection{fd, nextId_++, {}, {}, false});
      discardInput(fd);
      answer(connections_.back().id, line);
    }
    ::close(listenFd_);
    listenFd_ = -1;
  }
}

void ControlServer::close(std::size_t index) {
  ::close(connections_[index].fd);
  connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace host
