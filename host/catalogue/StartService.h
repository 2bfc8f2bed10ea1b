// Starts applications from a small process of its own, so that a launch does not copy the host.
//
// Starting a program from the host means forking the host, and the cost of a fork grows with the host's
// memory: with thousands of applications a launch cost tens of milliseconds. The service is a separate small
// program, started once at the first launch; each launch sends it a desktop entry's path and waits for its
// answer. Where the service cannot be started, the host starts the application itself, as before.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

class StartService {
 public:
  // The service program the host uses: `letterjump-start` where an install or the build folder puts it,
  // found from the running program's place (InstallLayout.h).
  static std::string defaultProgram();

  explicit StartService(std::string program = defaultProgram());
  ~StartService();
  StartService(const StartService&) = delete;
  StartService& operator=(const StartService&) = delete;

  // Starts the application of `desktopFile` (see launchDesktopEntry); false with the reason in `error`.
  bool start(const std::string& desktopFile, std::string* error);

  // The service's process id, or 0 when none is running (for tests).
  pid_t serviceForTesting() const { return pid_; }

 private:
  bool spawn();
  void stop();
  bool running();

  std::string program_;
  int socket_{-1};
  pid_t pid_{0};
};

}  // namespace host
