// The host's side of the icon service: icon pictures are decoded in a small process of the project's own
// (`letterjump-icons`), one at a time, each in a child of the service under limits of memory and processor
// time that the service ends past the icon's budget; a service that does not answer in time is ended too (a
// new one takes the next icon). The main loop never waits for it: a
// picture shows a stand-in until its pixels come. A file that failed is remembered by its stamp and not tried
// again until it changes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/CatalogueFs.h"
#include "icons/IconDecode.h"
#include "icons/IconProtocol.h"
#include "platform/toolkit/Image.h"

namespace host {

class IconDecoder {
 public:
  // The time one icon may take, from the moment it is sent to the service until its answer is in: the
  // service's budget for the decode and a little for the answer's way back. Past it the service is ended.
  static constexpr std::chrono::milliseconds kBudget = kIconWallBudget + std::chrono::milliseconds(40);

  // One picture to decode and what came of it.
  struct Job {
    enum class State { Idle, Waiting, Done, Failed };
    std::string path;
    std::string type;  // as iconTypeOf names it
    int width{0}, height{0};
    State state{State::Idle};
    IconPixels pixels;                      // Done: until the image takes them
    std::weak_ptr<const ljp::Image> image;  // refreshed when the job ends
  };

  // The service program: `letterjump-icons` where an install or the build folder puts it, found from the
  // running program's place (cli/InstallLayout.h).
  static std::string defaultProgram();
  // Names the service program the shared decoder starts, in place of the default; for test programs, which
  // lie apart from the programs they test. Takes effect if called before the shared decoder is first used.
  static void setSharedProgramForTesting(std::string program);
  // The decoder of the process.
  static IconDecoder& shared();

  explicit IconDecoder(std::string program = defaultProgram());
  ~IconDecoder();
  IconDecoder(const IconDecoder&) = delete;
  IconDecoder& operator=(const IconDecoder&) = delete;

  // Queues the job, or fails it at once when its file failed before and has not changed since.
  void submit(const std::shared_ptr<Job>& job);
  // Whether a job is queued or being decoded.
  bool pending() const { return current_ || !queue_.empty(); }
  // Takes the answers that have come in, waiting at most `wait` for one; ends a decode past its budget. True
  // when any job ended.
  bool collect(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Waits until no job is pending, each one at most its budget. True when any job ended.
  bool settle();
  // For a caller that sleeps in a poll of its own: the descriptor an answer comes on while a decode is out
  // (-1 when none is), and how long until that decode's budget ends, after which collect() must be called.
  int descriptor() const { return current_ ? socket_ : -1; }
  std::optional<std::chrono::milliseconds> timeUntilDeadline() const;

  // The services started so far and the files remembered as failed (for tests).
  std::size_t servicesStartedForTesting() const { return servicesStarted_; }
  std::size_t failedFilesForTesting() const { return failed_.size(); }

 private:
  struct Sent {
    std::shared_ptr<Job> job;
    std::optional<CatalogueFs::Stamp> stamp;
    std::chrono::steady_clock::time_point deadline;
  };
  bool spawn();
  void stop();
  void sendNext();
  void finish(bool decoded, IconPixels pixels);

  std::string program_;
  int socket_{-1};
  pid_t pid_{0};
  std::size_t servicesStarted_{0};
  std::deque<std::shared_ptr<Job>> queue_;
  std::optional<Sent> current_;
  std::map<std::string, CatalogueFs::Stamp> failed_;
};

}  // namespace host
