#include "catalogue/StartService.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "InstallLayout.h"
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
  return defaultStartServiceProgram();
}

StartService::StartService(std::string program) : program_(std::move(program)) {}

StartService::~StartService() {
  stop();
}

bool StartService::start(const std::string& desktopFile, std::string* error) {
  // A service that ended since the last launch is started again; the request was not sent, so trying once
  // more cannot start the application twice.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!running() && !spawn()) break;
    if (!sendStartFrame(socket_, desktopFile)) {
      stop();
      continue;
    }
    bool timedOut = false;
    const auto answer = receiveStartFrame(socket_, kAnswerTimeoutMs, &timedOut);
    if (!answer) {
      // The request reached the service, so the application may have started: say so rather than start
      // it again.
      stop();
      *error = timedOut ? "the start service did not answer" : "the start service ended during the launch";
      return false;
    }
    return readStartAnswer(*answer, error);
  }
  // The host has children of its own to wait for, so it cannot leave its children to the system.
  return launchDesktopEntry(desktopFile, Reaping::ByIntermediate, error);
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
  return true;
}

void StartService::stop() {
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
