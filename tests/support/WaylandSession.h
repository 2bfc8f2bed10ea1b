// Gives WaylandSession: a Wayland compositor run as a SessionUser, its output kept in a log file in the
// session's folder, ready once its socket in the session's runtime folder takes connections; the session's
// programs run or started as that user, in the session's environment; and the end of it all. HeadlessSway and
// HeadlessMutter are the compositors.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "SessionUser.h"

namespace lj::test {

class WaylandSession {
 public:
  virtual ~WaylandSession() { stop(); }
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // Whether the compositor runs and takes clients; error() says why not.
  bool ok() const { return error_.empty() && !waylandDisplay_.empty(); }
  const std::string& error() const { return error_; }
  const SessionUser& user() const { return user_; }
  pid_t compositorPid() const { return compositor_; }

  // The compositor's socket: its name in the runtime folder ("wayland-1"), and its whole path, which a
  // client of another user (the tests' own, as root) can put in WAYLAND_DISPLAY instead.
  const std::string& waylandDisplay() const { return waylandDisplay_; }
  std::string waylandSocket() const { return user_.runtimeDir() + "/" + waylandDisplay_; }

  // The environment changes for the session's programs, with `extra` ("NAME=value" or "NAME" to remove) last.
  virtual std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = user_.environment();
    set(env, waylandDisplay_.empty() ? "WAYLAND_DISPLAY" : "WAYLAND_DISPLAY=" + waylandDisplay_);
    set(env, "XDG_SESSION_TYPE=wayland");
    for (const auto& change : extra) set(env, change);
    return env;
  }
  // Puts `change` into `env` in place of any change to the same variable.
  static void set(std::vector<std::string>& env, const std::string& change) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(env, [&](const std::string& e) { return e.substr(0, e.find('=')) == name; });
    env.push_back(change);
  }

  // Starts `argv` as the session's user, in its home folder, its standard streams on pipes.
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& extraEnv = {}) const {
    return std::make_unique<ChildProcess>(user_.command(argv), environment(extraEnv), user_.home());
  }
  // Runs `argv` as the session's user to its end.
  ProcessResult run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                    std::chrono::milliseconds limit = kChildTimeLimit) const {
    ChildProcess child(user_.command(argv), environment(extraEnv), user_.home());
    if (!child.started()) return {};
    return child.finish(limit);
  }

  // What the compositor printed.
  std::string log() const {
    std::error_code ec;
    return std::filesystem::exists(logFile(), ec) ? readFile(logFile()) : "";
  }
  bool compositorRunning() {
    if (compositor_ <= 0) return false;
    if (::waitpid(compositor_, nullptr, WNOHANG) == compositor_) compositor_ = -1;
    return compositor_ > 0;
  }

  // Ends the compositor, then everything else the session started. Called by the destructor.
  void stop() {
    if (compositor_ > 0) {
      ::kill(compositor_, SIGTERM);
      bool ended = false;
      for (int i = 0; i < 100 && !ended; ++i) {
        ended = ::waitpid(compositor_, nullptr, WNOHANG) != 0;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!ended) {
        ::kill(compositor_, SIGKILL);
        ::waitpid(compositor_, nullptr, 0);
      }
      compositor_ = -1;
    }
    user_.sweep();
  }

 protected:
  WaylandSession() {
    if (!user_.ok()) error_ = "cannot make the session's folder";
  }

  std::string logFile() const { return user_.file("compositor.log"); }
  void fail(const std::string& why) {
    if (error_.empty()) error_ = why + "\n--- the compositor's output ---\n" + log();
  }

  // Starts the compositor as the session's user with `env`'s changes, its output to the log file, and waits
  // up to `limit` for a socket in the runtime folder that takes connections.
  void launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              std::chrono::milliseconds limit) {
    if (!error_.empty()) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, user_.home().c_str());
    std::vector<std::string> args = user_.command(argv, false);
    std::vector<std::string> environment = ChildProcess::mergedEnvironment(env);
    auto pointers = [](std::vector<std::string>& strings) {
      std::vector<char*> out;
      for (auto& s : strings) out.push_back(s.data());
      out.push_back(nullptr);
      return out;
    };
    std::vector<char*> argp = pointers(args), envp = pointers(environment);
    if (::posix_spawnp(&compositor_, args[0].c_str(), &actions, nullptr, argp.data(), envp.data()) != 0)
      compositor_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (compositor_ <= 0) return fail("cannot start " + argv[0]);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!compositorRunning()) return fail(argv[0] + " ended at its start");
      if (auto name = answeringSocket(); !name.empty()) {
        waylandDisplay_ = name;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fail(argv[0] + " made no Wayland socket in time");
  }

  SessionUser user_;
  std::string error_;

 private:
  // The name of a socket in the runtime folder that takes a connection, or nothing.
  std::string answeringSocket() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(user_.runtimeDir(), ec)) {
      const std::string name = entry.path().filename();
      if (name.rfind("wayland-", 0) != 0 || !entry.is_socket(ec)) continue;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = entry.path();
      if (path.size() >= sizeof address.sun_path) continue;
      path.copy(address.sun_path, path.size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (answers) return name;
    }
    return {};
  }

  pid_t compositor_{-1};
  std::string waylandDisplay_;
};

}  // namespace lj::test
