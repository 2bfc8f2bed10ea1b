// Gives HostSession: a running headless host driven through its standard input, as another program would
// drive it: send a line, read what it printed (parsed), change a file, send the next.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "TempDir.h"

namespace lj::test {

class HostSession {
 public:
  // The device root is `deviceRoot`, or a fresh folder of the session's own when none is given.
  explicit HostSession(const std::vector<std::string>& args, const std::string& deviceRoot = {})
      : ownRoot_(deviceRoot.empty() ? std::make_unique<TempDir>() : nullptr),
        host_(withHeadless(args), deviceRoot.empty() ? ownRoot_->path() : deviceRoot) {}
  ~HostSession() { finish(); }
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  void send(const std::string& line) { host_.send(line + "\n"); }

  // The next line the host prints, parsed; a discarded value at the end of its output or at the time limit.
  Json readLine() {
    auto line = host_.readLine();
    if (!line) return Json(Json::value_t::discarded);
    return Json::parse(*line, nullptr, false);
  }

  // Sends `dump` and returns the dump, passing over whatever was printed before it.
  Json dump() {
    send("dump");
    for (;;) {
      auto line = readLine();
      if (line.is_discarded()) return line;
      if (line.is_object() && line.contains("dump")) return line["dump"];
    }
  }

  // Closes the host's input and returns its exit status (-1 when it did not exit normally).
  int finish() {
    if (finished_) return exitStatus_;
    finished_ = true;
    exitStatus_ = host_.finish().exitStatus;
    return exitStatus_;
  }

 private:
  static std::vector<std::string> withHeadless(std::vector<std::string> args) {
    args.insert(args.begin(), "--headless");
    return args;
  }

  std::unique_ptr<TempDir> ownRoot_;
  HostProcess host_;
  bool finished_{false};
  int exitStatus_{-1};
};

}  // namespace lj::test
