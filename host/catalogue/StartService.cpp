#include "catalogue/StartService.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "catalogue/DesktopLaunch.h"
#include "catalogue/StartProtocol.h"

extern char** environ;

namespace host {

namespace {

constexpr const char* kProgramName = "letterjump-start";
// GIO answers once the application's process has been made; a service silent for this long is stuck.
constexpr int kAnswerTimeoutMs = 10000;

}  // namespace

std::string StartService::defaultProgram() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = self.parent_path() / kProgramName;
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return LJ_START_SERVICE_PROGRAM;
}

StartService::StartService(std::string program) : program_(std::move(program)) {}

StartService::~StartService() {
  stop();
}

bool StartService::start(const std::string& desktopFile, std::string* error, const std::string& tag) {
  // A service that ended since the last launch is started again; the request was not sent, so trying once
  // more cannot start the application twice.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!running() && !spawn()) break;
    if (!sendStartFrame(socket_, desktopFile)) {
      stop();
      continue;
    }
    ++sent_;
    bool timedOut = false;
    // Notes on earlier launches may come before the answer.
    auto answer = receiveStartFrame(socket_, kAnswerTimeoutMs, &timedOut);
    while (answer && takeNote(*answer)) answer = receiveStartFrame(socket_, kAnswerTimeoutMs, &timedOut);
    if (!answer) {
      // The request reached the service, so the application may have started: say so rather than start
      // it again.
      stop();
      *error = timedOut ? "the start service did not answer" : "the start service ended during the launch";
      return false;
    }
    const bool started = readStartAnswer(*answer, error);
    if (started) watched_[sent_] = tag;
    return started;
  }
  // The host has children of its own to wait for, so it cannot leave its children to the system.
  return launchDesktopEntry(desktopFile, Reaping::ByIntermediate, error);
}

bool StartService::takeNote(const std::string& frame) {
  const auto note = readLaunchNote(frame);
  if (!note) return false;
  auto found = watched_.find(note->request);
  if (found == watched_.end()) return true;
  if (!note->failure.empty()) failed_.push_back({found->second, note->failure});
  watched_.erase(found);
  return true;
}

std::vector<StartService::LateFailure> StartService::lateFailures(bool waitForAll) {
  // The service's notes come within its watch of a second, and a little for its own wake-up.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLaunchWatchMs + 1000);
  while (socket_ >= 0) {
    int wait = 0;
    if (waitForAll && !watched_.empty())
      wait = static_cast<int>(std::max<long long>(
          0, std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count()));
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, wait) <= 0) break;
    // The service writes a note whole, so the rest of one that began arrives at once.
    const auto frame = receiveStartFrame(socket_, kAnswerTimeoutMs);
    if (!frame || !takeNote(*frame)) {
      stop();
      break;
    }
  }
  std::vector<LateFailure> failed;
  failed.swap(failed_);
  return failed;
}

bool StartService::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = 0;
    stop();
    return false;
  }
  return true;
}

bool StartService::spawn() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The service sees its end of the socket as descriptor 3 and nothing else of the host's.
  posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  char* argv[] = {const_cast<char*>(kProgramName), nullptr};
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (failed != 0) {
    ::close(pair[0]);
    return false;
  }
  socket_ = pair[0];
  pid_ = pid;
  sent_ = 0;
  return true;
}

void StartService::stop() {
  // What the service still watched goes with it.
  watched_.clear();
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  if (pid_ > 0) {
    // Closing the socket ends a waiting service within moments; one that is stuck is ended outright.
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 50 && (ended = ::waitpid(pid_, &status, WNOHANG)) == 0; ++tries)
      ::usleep(2000);
    if (ended == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  pid_ = 0;
}

}  // namespace host
