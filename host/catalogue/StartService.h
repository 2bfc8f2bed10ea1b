// Starts applications from a small process of its own, so that a launch does not copy the host.
//
// Starting a program from the host means forking the host, and the cost of a fork grows with the host's
// memory: with thousands of applications a launch cost tens of milliseconds. The service is a separate small
// program, started once at the first launch; each launch sends it a desktop entry's path and waits for its
// answer. Where the service cannot be started, the host starts the application itself, as before.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host {

class StartService {
 public:
  // The service program the host uses: `letterjump-start` beside the running program, else the one built
  // with it.
  static std::string defaultProgram();

  explicit StartService(std::string program = defaultProgram());
  ~StartService();
  StartService(const StartService&) = delete;
  StartService& operator=(const StartService&) = delete;

  // Starts the application of `desktopFile` (see launchDesktopEntry); false with the reason in `error`.
  // A launch that started is watched by the service for its first second; `tag` names it in lateFailures().
  bool start(const std::string& desktopFile, std::string* error, const std::string& tag = {});

  // A launch that started but whose application failed within its first second (the helper found no
  // program or interpreter, or could not run it).
  struct LateFailure {
    std::string tag;
    std::string error;
  };
  // The late failures learnt since the last call. Costs one poll of the socket; with `waitForAll`, waits
  // until the first second of every launch still watched has passed.
  std::vector<LateFailure> lateFailures(bool waitForAll);

  // The service's process id, or 0 when none is running (for tests).
  pid_t serviceForTesting() const { return pid_; }

 private:
  bool spawn();
  void stop();
  bool running();
  // Takes a note the service sent on a launch's first second; false when the frame is no note.
  bool takeNote(const std::string& frame);

  std::string program_;
  int socket_{-1};
  pid_t pid_{0};
  std::uint64_t sent_{0};  // requests sent to the running service
  std::map<std::uint64_t, std::string>
      watched_;  // by request: the tags of launches still in their first second
  std::vector<LateFailure> failed_;
};

}  // namespace host
