// Gives HostProcess, the host program started as a separate process on a device root of the test's own, to
// be driven line by line as another program would drive it; HostOutput, everything it printed; and
// runScript, the host run headless on a whole script fed through its standard input.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DumpQueries.h"

namespace lj::test {

struct HostOutput {
  int exitStatus{-1};  // -1 when killed by a signal or at the time limit
  bool timedOut{false};
  std::vector<std::string> lines;  // standard output, line by line
  std::string errors;              // standard error

  // Every line parsed; a line that is not JSON becomes a discarded value, which tests reject.
  std::vector<Json> json() const {
    std::vector<Json> out;
    for (const auto& l : lines) out.push_back(Json::parse(l, nullptr, false));
    return out;
  }
  // The value under `key` of every line that is an object with that key, in order.
  std::vector<Json> all(const std::string& key) const {
    std::vector<Json> out;
    for (const auto& j : json())
      if (j.is_object() && j.contains(key)) out.push_back(j[key]);
    return out;
  }
  std::vector<Json> dumps() const { return all("dump"); }
  std::vector<std::string> launches() const { return strings("launch"); }
  std::vector<std::string> logs() const { return strings("log"); }

 private:
  std::vector<std::string> strings(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& j : all(key))
      if (j.is_string()) out.push_back(j.get<std::string>());
    return out;
  }
};

class HostProcess {
 public:
  // Starts the host with `args`; its device root is `deviceRoot`, so that nothing of the user's is touched.
  // `env` changes its environment further, in ChildProcess's form.
  HostProcess(const std::vector<std::string>& args, const std::string& deviceRoot,
              const std::vector<std::string>& env = {})
      : child_(withProgram(args), withDeviceRoot(deviceRoot, env)) {}

  bool started() const { return child_.started(); }
  pid_t pid() const { return child_.pid(); }
  void send(const std::string& text) { child_.send(text); }
  void closeInput() { child_.closeInput(); }

  // The next line of standard output, or nothing when none comes within the time limit or the output ended.
  std::optional<std::string> readLine(std::chrono::milliseconds limit = kChildTimeLimit) {
    return child_.readLine(limit);
  }

  // Closes the host's input and reads everything until it ends.
  HostOutput finish(std::chrono::milliseconds limit = kChildTimeLimit) {
    ProcessResult ended = child_.finish(limit);
    HostOutput result;
    result.exitStatus = ended.exitStatus;
    result.timedOut = ended.timedOut;
    result.errors = std::move(ended.err);
    std::size_t start = 0;
    for (std::size_t nl; (nl = ended.out.find('\n', start)) != std::string::npos; start = nl + 1)
      result.lines.push_back(ended.out.substr(start, nl - start));
    if (start < ended.out.size()) result.lines.push_back(ended.out.substr(start));
    return result;
  }

 private:
  static std::vector<std::string> withDeviceRoot(const std::string& deviceRoot,
                                                 std::vector<std::string> env) {
    env.insert(env.begin(), "LETTERJUMP_DEVICE_ROOT=" + deviceRoot);
    return env;
  }
  static std::vector<std::string> withProgram(const std::vector<std::string>& args) {
    std::vector<std::string> all{LJ_HOST_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  ChildProcess child_;
};

// Runs the host headless on `script`; the device root is `deviceRoot`, `env` as for HostProcess.
inline HostOutput runScript(const std::string& script, std::vector<std::string> args,
                            const std::string& deviceRoot, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), "--headless");
  HostProcess host(args, deviceRoot, env);
  host.send(script);
  return host.finish();
}

}  // namespace lj::test
