#include "icons/IconDecoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/ServiceProcess.h"
#include "cli/InstallLayout.h"
#include "icons/IconProtocol.h"
#include "launch/StartProtocol.h"

namespace host {

namespace {

constexpr const char* kProgramName = "letterjump-icons";

std::chrono::milliseconds untilNow(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

}  // namespace

std::string IconDecoder::defaultProgram() {
  return defaultIconServiceProgram();
}

namespace {

std::string& sharedProgramForTesting() {
  static std::string program;
  return program;
}

}  // namespace

void IconDecoder::setSharedProgramForTesting(std::string program) {
  sharedProgramForTesting() = std::move(program);
}

IconDecoder& IconDecoder::shared() {
  // Never destroyed: images that outlive main may still hold jobs. The service ends when its socket closes
  // with the process.
  static auto* decoder =
      new IconDecoder(sharedProgramForTesting().empty() ? defaultProgram() : sharedProgramForTesting());
  return *decoder;
}

IconDecoder::IconDecoder(std::string program) : program_(std::move(program)) {}

IconDecoder::~IconDecoder() {
  stop();
}

void IconDecoder::submit(const std::shared_ptr<Job>& job) {
  if (!job || job->state == Job::State::Waiting) return;
  if (auto failed = failed_.find(job->path); failed != failed_.end()) {
    if (auto stamp = CatalogueFs::stamp(job->path); stamp && *stamp == failed->second) {
      job->state = Job::State::Failed;
      return;
    }
    failed_.erase(failed);
  }
  job->state = Job::State::Waiting;
  queue_.push_back(job);
  if (!current_) sendNext();
}

void IconDecoder::sendNext() {
  while (!current_ && !queue_.empty()) {
    auto job = std::move(queue_.front());
    queue_.pop_front();
    Sent sent{job, CatalogueFs::stamp(job->path), {}};
    const std::string request = encodeIconRequest({job->type, job->width, job->height, job->path});
    // A service that ended since the last icon is started again; one that cannot be started fails the icon.
    if ((socket_ >= 0 || spawn()) && sendFrame(socket_, request, kMaxIconFrame)) {
      sent.deadline = std::chrono::steady_clock::now() + kBudget;
      current_ = std::move(sent);
      return;
    }
    stop();
    current_ = std::move(sent);
    finish(false, {});
  }
}

bool IconDecoder::collect(std::chrono::milliseconds wait) {
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (current_) {
    const auto left = std::min(untilNow(current_->deadline), untilNow(until));
    pollfd ready{socket_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (polled < 0 && errno == EINTR) continue;
    if (polled > 0) {
      // The answer is written whole once the decode is done: reading it takes no longer than the budget left.
      bool timedOut = false;
      auto answer = receiveFrame(
          socket_, static_cast<int>(std::max<long long>(0, untilNow(current_->deadline).count())),
          kMaxIconFrame, &timedOut);
      const std::size_t expected = static_cast<std::size_t>(current_->job->width) *
                                   static_cast<std::size_t>(current_->job->height) * 4;
      if (answer && answer->size() == expected + 1 && (*answer)[0] == '1') {
        finish(true, IconPixels(answer->begin() + 1, answer->end()));
      } else {
        // A refusal leaves the service as it was; anything else (its end, a broken answer) ends it.
        if (!answer || answer->empty() || (*answer)[0] != '0') stop();
        finish(false, {});
      }
      ended = true;
      sendNext();
      continue;
    }
    if (std::chrono::steady_clock::now() >= current_->deadline) {
      stop();
      finish(false, {});
      ended = true;
      sendNext();
      continue;
    }
    if (std::chrono::steady_clock::now() >= until) break;
  }
  return ended;
}

std::optional<std::chrono::milliseconds> IconDecoder::timeUntilDeadline() const {
  if (!current_) return std::nullopt;
  return std::max(untilNow(current_->deadline), std::chrono::milliseconds(0));
}

bool IconDecoder::settle() {
  bool ended = false;
  while (pending()) ended = collect(kBudget) || ended;
  return ended;
}

void IconDecoder::finish(bool decoded, IconPixels pixels) {
  Sent sent = std::move(*current_);
  current_.reset();
  Job& job = *sent.job;
  if (decoded) {
    job.state = Job::State::Done;
    job.pixels = std::move(pixels);
  } else {
    job.state = Job::State::Failed;
    if (sent.stamp) failed_[job.path] = *sent.stamp;
  }
  if (auto image = job.image.lock()) image->refresh();
}

bool IconDecoder::spawn() {
  // Its standard error too is /dev/null: a reader of the host's pipes sees their end when the host ends, even
  // while a picture still holds the service.
  const auto service = startServiceProcess(program_, kProgramName, ServiceErrors::Discarded);
  if (!service) return false;
  socket_ = service->socket;
  pid_ = service->pid;
  ++servicesStarted_;
  return true;
}

void IconDecoder::stop() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  if (pid_ > 0) {
    // Ended outright: it may be in the middle of a picture that would take far longer than its budget.
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = 0;
}

}  // namespace host
