#include "launch/StartService.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/ServiceProcess.h"
#include "cli/InstallLayout.h"
#include "launch/DesktopLaunch.h"
#include "launch/StartProtocol.h"

namespace host {

namespace {

constexpr const char* kProgramName = "letterjump-start";
// The service's notes come within its watch of a second, and a little for its own wake-up.
constexpr std::chrono::milliseconds kWatchLimit{kLaunchWatchMs + 1000};

}  // namespace

std::string StartService::defaultProgram() {
  return defaultStartServiceProgram();
}

StartService::StartService(std::string program) : program_(std::move(program)) {}

StartService::~StartService() {
  // What is still pending is settled, so that no request the service did not take is lost.
  if (!requests_.empty()) failOver();
  stop();
}

StartService::Outcome StartService::start(const std::string& desktopFile, const std::string& tag,
                                          std::string* error) {
  if (!unusable_ && (socket_ >= 0 || spawn())) {
    if (requests_.empty()) progress_ = Clock::now();
    if (sendStartFrame(socket_, desktopFile)) {
      const std::uint64_t id = ++lastId_;
      requests_.push_back({id, desktopFile, tag, ++sent_, false});
      if (!listen(Clock::now() + kFrame)) failOver();
      for (const auto& request : requests_)
        if (request.id == id) return Outcome::Pending;
      for (auto it = failed_.begin(); it != failed_.end(); ++it) {
        if (it->id != id) continue;
        *error = it->failure.error;
        failed_.erase(it);
        return Outcome::Failed;
      }
      return Outcome::Started;
    }
    // Not sent: the service is gone. What it had is settled, and this application is started here.
    failOver();
  }
  // The host has children of its own to wait for, so it cannot leave its children to the system.
  return launchDesktopEntry(desktopFile, Reaping::ByIntermediate, error) ? Outcome::Started : Outcome::Failed;
}

std::vector<StartService::Failure> StartService::finished(std::chrono::milliseconds wait) {
  if (pending() && !listen(Clock::now() + wait, true)) failOver();
  std::vector<Failure> failures;
  for (auto& ended : failed_) failures.push_back(std::move(ended.failure));
  failed_.clear();
  return failures;
}

bool StartService::listen(Clock::time_point until, bool watching) {
  timedOut_ = false;
  for (;;) {
    Clock::time_point now = Clock::now();
    // A launch whose note did not come in time is taken to have gone well.
    for (auto it = watched_.begin(); it != watched_.end();)
      it = it->second.until <= now ? watched_.erase(it) : ++it;
    if (requests_.empty() && (!watching || watched_.empty())) break;
    Clock::time_point deadline = Clock::time_point::max();
    if (!requests_.empty()) {
      deadline = progress_ + (requests_.front().taken ? kAnswerTimeout : kTakeTimeout);
      if (now >= deadline) {
        timedOut_ = true;
        return false;
      }
    }
    for (const auto& [serial, watch] : watched_) deadline = std::min(deadline, watch.until);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min(until, deadline) - now);
    pollfd ready{socket_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(0, wait.count())));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return false;
    if (polled == 0) {
      if (Clock::now() >= until) return true;
      continue;
    }
    // A frame is written whole: one begun comes at once, unless the service stops in the middle of it.
    auto frame = receiveStartFrame(socket_, static_cast<int>(kFrame.count()));
    if (!frame || !take(*frame)) return false;
  }
  return true;
}

bool StartService::take(const std::string& frame) {
  progress_ = Clock::now();
  if (isTakenFrame(frame)) {
    for (auto& request : requests_) {
      if (request.taken) continue;
      request.taken = true;
      tookAny_ = true;
      return true;
    }
    return false;
  }
  if (const auto note = readLaunchNote(frame)) {
    // A note on a launch the host no longer waits for is let go.
    auto found = watched_.find(note->request);
    if (found == watched_.end()) return true;
    if (!note->failure.empty()) failed_.push_back({0, {found->second.tag, note->failure}});
    watched_.erase(found);
    return true;
  }
  if (requests_.empty() || !requests_.front().taken) return false;
  Request answered = std::move(requests_.front());
  requests_.pop_front();
  std::string error;
  if (!readStartAnswer(frame, &error))
    failed_.push_back({answered.id, {answered.tag, error}});
  else
    watched_[answered.serial] = {answered.tag, Clock::now() + kWatchLimit};
  return true;
}

void StartService::failOver() {
  // The service ends first, then whatever it said before its end is taken, so that a request it took in its
  // last moment is known as taken and not started a second time here.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }
  if (socket_ >= 0) {
    pollfd ready{socket_, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0) {
      auto frame = receiveStartFrame(socket_, 0);
      if (!frame || !take(*frame)) break;
    }
  }
  const std::string reason =
      timedOut_ ? "the start service did not answer" : "the start service ended during the launch";
  if (!tookAny_) unusable_ = true;
  auto requests = std::move(requests_);
  requests_.clear();
  stop();
  for (auto& request : requests) {
    std::string error = reason;
    // A request the service took may have started the application: it is reported, never started again.
    if (!request.taken && launchDesktopEntry(request.desktopFile, Reaping::ByIntermediate, &error)) continue;
    failed_.push_back({request.id, {request.tag, error}});
  }
}

bool StartService::spawn() {
  const auto service = startServiceProcess(program_, kProgramName, ServiceErrors::ToHost);
  if (!service) return false;
  socket_ = service->socket;
  pid_ = service->pid;
  tookAny_ = false;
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
