// Drives a running host through a pipe, as another program would: send a line, read what it printed, change a
// file, send the next.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace ljtest {

class HostSession {
 public:
  explicit HostSession(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<std::string> all = {LJ_HOST_BINARY, "--headless"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toHost_ = ::fdopen(in[1], "w");
    fromHost_ = ::fdopen(out[0], "r");
  }
  ~HostSession() { finish(); }
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  void send(const std::string& line) {
    std::fputs((line + "\n").c_str(), toHost_);
    std::fflush(toHost_);
  }
  // The next line the host prints, parsed; a discarded value at the end of its output.
  nlohmann::json readLine() {
    std::string line;
    int c;
    while ((c = std::fgetc(fromHost_)) != EOF && c != '\n') line += static_cast<char>(c);
    if (line.empty() && c == EOF) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(line, nullptr, false);
  }
  // Sends `dump` and returns the dump, passing over whatever was printed before it.
  nlohmann::json dump() {
    send("dump");
    for (;;) {
      auto line = readLine();
      if (line.is_discarded()) return line;
      if (line.contains("dump")) return line["dump"];
    }
  }
  // Closes the host's input and returns its exit status.
  int finish() {
    if (pid_ <= 0) return -1;
    if (toHost_) std::fclose(toHost_);
    toHost_ = nullptr;
    while (readLine().is_discarded() == false) {
    }
    if (fromHost_) std::fclose(fromHost_);
    fromHost_ = nullptr;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_{-1};
  FILE* toHost_{nullptr};
  FILE* fromHost_{nullptr};
};

}  // namespace ljtest
