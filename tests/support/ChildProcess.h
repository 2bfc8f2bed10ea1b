// Gives ChildProcess, another program started with posix_spawn (no shell between) with its three standard
// streams on pipes and a time limit on every wait, and runProcess, which runs one to the end and collects
// what it printed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lj::test {

// Long enough for the slowest host run under the sanitizers; a hung child fails its test instead of the
// whole program waiting for CTest's own limit.
inline constexpr std::chrono::milliseconds kChildTimeLimit = std::chrono::seconds(90);

struct ProcessResult {
  int exitStatus{-1};  // -1 when it did not exit normally
  bool timedOut{false};
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // Starts `argv` (found on PATH when the name has no slash) with this process's environment, in which each
  // "NAME=value" of `env` replaces or adds that variable and each "NAME" alone removes it, in the folder
  // `workDir` (empty: this process's).
  explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                        const std::string& workDir = {}) {
    ::signal(SIGPIPE, SIG_IGN);
    if (argv.empty()) return;
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    std::vector<std::string> args = argv;
    std::vector<std::string> environment = mergedEnvironment(env);
    std::vector<char*> argp = pointers(args), envp = pointers(environment);
    if (::posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
  }

  ~ChildProcess() {
    closeInput();
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {output_, errors_})
      if (fd >= 0) ::close(fd);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // This process's environment with `changes` made, in the constructor's form.
  static std::vector<std::string> mergedEnvironment(const std::vector<std::string>& changes) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      bool replaced = false;
      for (const auto& change : changes) replaced = replaced || nameOf(change) == nameOf(entry);
      if (!replaced) out.push_back(entry);
    }
    for (const auto& change : changes)
      if (change.find('=') != std::string::npos) out.push_back(change);
    return out;
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Whether it has not ended yet; does not wait.
  bool running() {
    if (pid_ <= 0 || ended_) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }

  void send(const std::string& text) {
    std::size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
      const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The next line of standard output without its newline, or nothing when none comes within the time limit or
  // the output ended.
  std::optional<std::string> readLine(std::chrono::milliseconds limit = kChildTimeLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (auto nl = outBuffer_.find('\n'); nl != std::string::npos) {
        std::string line = outBuffer_.substr(0, nl);
        outBuffer_.erase(0, nl + 1);
        return line;
      }
      if (output_ < 0 || !pump(deadline)) return std::nullopt;
    }
  }

  // Closes the child's input, takes in everything until it ends and returns it with the exit status. A child
  // still running at the time limit is killed and reported as timed out.
  ProcessResult finish(std::chrono::milliseconds limit = kChildTimeLimit) {
    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    closeInput();
    while ((output_ >= 0 || errors_ >= 0) && pump(deadline)) {
    }
    while (pid_ > 0 && !ended_) {
      const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
      if (done == pid_) ended_ = true;
      if (done == pid_ || (done < 0 && errno != EINTR)) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        result.timedOut = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended_ && WIFEXITED(status_)) result.exitStatus = WEXITSTATUS(status_);
    pid_ = -1;
    result.out = std::move(outBuffer_);
    result.err = std::move(errBuffer_);
    outBuffer_.clear();
    errBuffer_.clear();
    return result;
  }

 private:
  static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  }

  // Waits for output on either stream until `deadline` and takes it in; false when nothing came in time.
  bool pump(std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2];
    int count = 0;
    if (output_ >= 0) fds[count++] = {output_, POLLIN, 0};
    if (errors_ >= 0) fds[count++] = {errors_, POLLIN, 0};
    if (count == 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(fds, count, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    for (int i = 0; i < count; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      const bool isOut = fds[i].fd == output_;
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        (isOut ? output_ : errors_) = -1;
      } else {
        (isOut ? outBuffer_ : errBuffer_).append(buffer, static_cast<std::size_t>(n));
      }
    }
    return true;
  }

  pid_t pid_{-1};
  bool ended_{false};
  int status_{0};
  int input_{-1}, output_{-1}, errors_{-1};
  std::string outBuffer_, errBuffer_;
};

// Runs `argv` to the end with nothing on its standard input; see ChildProcess for `env`.
inline ProcessResult runProcess(const std::vector<std::string>& argv,
                                const std::vector<std::string>& env = {},
                                std::chrono::milliseconds limit = kChildTimeLimit) {
  ChildProcess child(argv, env);
  if (!child.started()) return {};
  return child.finish(limit);
}

}  // namespace lj::test
