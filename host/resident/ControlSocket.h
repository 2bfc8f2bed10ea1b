// The server side of the resident host's control socket: a Unix stream socket in the user's runtime folder
// through which `letterjump --trigger`, `--hide` and `--quit` speak to the one resident host of that user.
// One line is asked per connection and one line answered; the server takes only peers of its own user id. The
// client and what both sides agree on are in ControlClient.h.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "resident/ControlClient.h"

namespace host {

namespace control {

// Descriptors the host keeps for everything else it opens (the display, its services, the files it reads).
inline constexpr std::size_t kReservedDescriptors = 128;
// The most connections served at once: what the host's descriptor limit (RLIMIT_NOFILE) leaves beside the
// reserve, and never fewer than 16.
std::size_t connectionLimit();

}  // namespace control

// The server side, owned by the resident host.
class ControlServer {
 public:
  // What the host does with a request: it answers through the Reply now, or keeps it and answers later (a
  // trigger is answered once the overlay's first frame is on screen). A reply of a connection that has gone
  // is dropped.
  class Reply {
   public:
    Reply() = default;
    void send(const std::string& line) const;
    bool pending() const { return server_ && id_ != 0; }

   private:
    friend class ControlServer;
    Reply(ControlServer* server, std::uint64_t id) : server_(server), id_(id) {}
    ControlServer* server_{nullptr};
    std::uint64_t id_{0};
  };
  using Handler = std::function<void(const std::string& command, const Reply& reply)>;
  using Logger = std::function<void(const std::string& message)>;

  ControlServer() = default;
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Takes the user's resident lock in `folder` and listens on its socket. A lock another live host holds
  // gives false and that host's pid in *runningPid; a socket left by a host that died is replaced; a path
  // that is not a socket (a file, a link) is refused and left as it is.
  bool listen(const std::string& folder, std::string* error, pid_t* runningPid);

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  void setLogger(Logger logger) { logger_ = std::move(logger); }
  // Every connection is accepted at once, so that idle ones never hold a request back; past this many the
  // oldest idle one is closed for each new one. control::connectionLimit() unless set.
  void setConnectionLimit(std::size_t limit) { limit_ = std::max<std::size_t>(limit, 1); }

  // The descriptors to poll for reading: the listening socket and every open connection.
  std::vector<int> descriptors() const;
  // How long until the next connection's deadline, or nothing when no connection is open.
  std::optional<std::chrono::milliseconds> timeUntilDeadline() const;
  // Serves whatever is ready on `fd` (one of descriptors()), and drops connections past their deadline.
  void serve(int fd);
  void dropExpired();

  // The answer to a kept request, by its connection; nothing when that connection has gone.
  void answer(std::uint64_t id, const std::string& line);
  // For a host that cannot go on: the socket leaves the folder, and every connection, those still in the
  // listen queue too, is answered `line` (one line) and closed, so that a command waiting for the host hears
  // why.
  void failAll(const std::string& line);
  std::size_t connectionCount() const { return connections_.size(); }
  const std::string& socketPath() const { return path_; }

 private:
  struct Connection {
    int fd{-1};
    std::uint64_t id{0};
    std::string line;
    std::chrono::steady_clock::time_point deadline;
    bool asked{false};  // a whole line came; the connection waits for its answer
  };
  void accept();
  void read(Connection& connection);
  void close(std::size_t index);
  // The index of the oldest connection that has not sent its whole line, or connections_.size().
  std::size_t oldestIdle() const;
  void log(const std::string& message) const {
    if (logger_) logger_(message);
  }

  int listenFd_{-1};
  int lockFd_{-1};
  std::string path_;
  std::uint64_t nextId_{1};
  std::size_t limit_{control::connectionLimit()};
  // Set while no descriptor is left for a new connection: the listening socket is not polled until then, so
  // that the loop does not spin on a connection it cannot take.
  std::optional<std::chrono::steady_clock::time_point> acceptPausedUntil_;
  std::vector<Connection> connections_;
  Handler handler_;
  Logger logger_;
};

}  // namespace host
