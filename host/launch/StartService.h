// Starts applications from a small process of its own, so that a launch does not copy the host.
//
// Starting a program from the host means forking the host, and the cost of a fork grows with the host's
// memory: with thousands of applications a launch cost tens of milliseconds. The service is a separate small
// program, started at the first launch; each launch sends it a desktop entry's path. The service first says
// it has taken the request, then starts the application and answers. The host waits for that at most a frame
// and takes a later answer when it comes (see finished). A request that the service did not take (it ended,
// or stopped answering) is started by the host itself, once; one that it took is never started again. Where
// the service cannot be run, the host starts applications itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace host {

class StartService {
 public:
  // The longest a launch waits for the service before the host goes on: a frame.
  static constexpr std::chrono::milliseconds kFrame{16};
  // A service that has not taken a request this long after it could have is taken to have stopped.
  static constexpr std::chrono::milliseconds kTakeTimeout{1000};
  // GIO answers once the application's process has been made; a service that took a request and is silent
  // for this long is stuck.
  static constexpr std::chrono::milliseconds kAnswerTimeout{10000};

  // The service program the host uses: `letterjump-start` where an install or the build folder puts it,
  // found from the running program's place (cli/InstallLayout.h).
  static std::string defaultProgram();

  explicit StartService(std::string program = defaultProgram());
  ~StartService();
  StartService(const StartService&) = delete;
  StartService& operator=(const StartService&) = delete;

  enum class Outcome { Started, Failed, Pending };
  // Starts the application of `desktopFile` (see launchDesktopEntry), waiting at most a frame for it. Failed
  // comes with the reason in `error`; Pending means the outcome is told later by finished(), under `tag`. A
  // launch the service started is watched by it for its first second: a failure within it is told later by
  // finished() too.
  Outcome start(const std::string& desktopFile, const std::string& tag, std::string* error);

  struct Failure {
    std::string tag;
    std::string error;
  };
  // The starts that ended in failure since the last call (a pending one, or one whose application failed
  // within its first second), waiting at most `wait` for what is still going on.
  std::vector<Failure> finished(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Whether a start is still going on: pending, or in the first second the service watches.
  bool pending() const { return !requests_.empty() || !watched_.empty(); }
  // The connection to the service, readable when it says something; -1 while none runs.
  int descriptor() const { return socket_; }

  // The service's process id, or 0 when none is running (for tests).
  pid_t serviceForTesting() const { return pid_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Request {
    std::uint64_t id{0};
    std::string desktopFile;
    std::string tag;
    std::uint64_t serial{0};  // the service's number for it
    bool taken{false};
  };
  struct Watched {
    std::string tag;
    Clock::time_point until;  // past this, a note that did not come is no longer waited for
  };
  struct Ended {
    std::uint64_t id{0};
    Failure failure;
  };

  bool spawn();
  // Takes what the service says until `until` (or until nothing is pending, and with `watching`, no launch is
  // in its first second); false when it ended, broke the protocol or went past its time.
  bool listen(Clock::time_point until, bool watching = false);
  // Takes one frame of the service's (a note on a launch's first second may come at any time); false when it
  // is not one the protocol allows now.
  bool take(const std::string& frame);
  // Ends the service and settles every request it had: the ones it did not take are started here.
  void failOver();
  void stop();

  std::string program_;
  int socket_{-1};
  pid_t pid_{0};
  bool tookAny_{false};   // whether the running service has taken a request
  bool unusable_{false};  // a service ended before taking anything: the host starts applications itself
  bool timedOut_{false};  // why the last listen failed
  std::uint64_t lastId_{0};
  std::uint64_t sent_{0};         // requests sent to the running service, which numbers them from 1 alike
  std::deque<Request> requests_;  // sent and not answered, oldest first
  std::vector<Ended> failed_;     // ended in failure, not handed out yet
  std::map<std::uint64_t, Watched> watched_;  // by the service's number: launches still in their first second
  Clock::time_point progress_;  // when the service last said something, or was last given work while idle
};

}  // namespace host
