// The host program run as a separate process with its three standard streams on pipes: a whole script at
// once, or driven line by line as another program would drive it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace hosttest {

using Json = nlohmann::ordered_json;

struct Output {
  int exitStatus{-1};
  std::vector<std::string> lines;  // standard output, line by line
  std::string errors;              // standard error

  // Every line parsed; a line that is not JSON becomes a discarded value, which tests reject.
  std::vector<Json> json() const {
    std::vector<Json> out;
    for (const auto& l : lines) out.push_back(Json::parse(l, nullptr, false));
    return out;
  }
  std::vector<Json> dumps() const {
    std::vector<Json> out;
    for (const auto& j : json())
      if (j.is_object() && j.contains("dump")) out.push_back(j["dump"]);
    return out;
  }
  std::vector<Json> all(const std::string& key) const {
    std::vector<Json> out;
    for (const auto& j : json())
      if (j.is_object() && j.contains(key)) out.push_back(j[key]);
    return out;
  }
};

class HostProcess {
 public:
  // Starts the host with `args`; its device root is `deviceRoot`, so that nothing of the user's is touched.
  HostProcess(const std::vector<std::string>& args, const std::string& deviceRoot) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> argStrings{LJ_HOST_BINARY};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "LETTERJUMP_DEVICE_ROOT=", 23) != 0) envStrings.emplace_back(*e);
    envStrings.push_back("LETTERJUMP_DEVICE_ROOT=" + deviceRoot);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (posix_spawn(&pid_, LJ_HOST_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
    ::signal(SIGPIPE, SIG_IGN);
  }

  ~HostProcess() {
    closeInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {output_, errors_})
      if (fd >= 0) ::close(fd);
  }

  bool started() const { return pid_ > 0; }

  void send(const std::string& text) {
    std::size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
      ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The next line of standard output, or nothing when none comes within the time limit or the output ended.
  std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (auto nl = outBuffer_.find('\n'); nl != std::string::npos) {
        std::string line = outBuffer_.substr(0, nl);
        outBuffer_.erase(0, nl + 1);
        return line;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || output_ < 0) return std::nullopt;
      if (!pump(static_cast<int>(left.count()))) return std::nullopt;
    }
  }

  // Reads everything until the host ends and returns it with the exit status (-1 when killed by a signal).
  Output finish() {
    closeInput();
    while (output_ >= 0 || errors_ >= 0) pump(-1);
    Output result;
    std::size_t start = 0;
    for (std::size_t nl; (nl = outBuffer_.find('\n', start)) != std::string::npos; start = nl + 1)
      result.lines.push_back(outBuffer_.substr(start, nl - start));
    if (start < outBuffer_.size()) result.lines.push_back(outBuffer_.substr(start));
    outBuffer_.clear();
    result.errors = errBuffer_;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
      result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return result;
  }

 private:
  // Waits for output on either stream and takes it in; false when nothing came in `timeoutMs`.
  bool pump(int timeoutMs) {
    pollfd fds[2];
    int count = 0;
    if (output_ >= 0) fds[count++] = {output_, POLLIN, 0};
    if (errors_ >= 0) fds[count++] = {errors_, POLLIN, 0};
    if (count == 0) return false;
    int ready = ::poll(fds, count, timeoutMs);
    if (ready <= 0) return false;
    for (int i = 0; i < count; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      bool isOut = fds[i].fd == output_;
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
  int input_{-1}, output_{-1}, errors_{-1};
  std::string outBuffer_, errBuffer_;
};

// Runs the host headless on `script` fed through standard input.
inline Output runScript(const std::string& script, std::vector<std::string> args,
                        const std::string& deviceRoot) {
  args.insert(args.begin(), "--headless");
  HostProcess host(args, deviceRoot);
  host.send(script);
  return host.finish();
}

// A fresh folder for one test's files, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ljhost-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Depth-first search of a view and its subviews for the view held under that field name, or of that class.
inline const Json* findView(const Json& view, const std::string& key, const std::string& value) {
  if (view.is_object() && view.contains(key) && view[key] == value) return &view;
  if (view.is_object() && view.contains("subviews"))
    for (const auto& s : view["subviews"])
      if (const Json* found = findView(s, key, value)) return found;
  return nullptr;
}

inline const Json* findInDump(const Json& dump, const std::string& key, const std::string& value) {
  for (const auto& w : dump["windows"])
    if (const Json* found = findView(w, key, value)) return found;
  return nullptr;
}

}  // namespace hosttest
