// A catalogue that can start its applications for real.
#pragma once

#include <string>
#include <vector>

namespace host {

class AppStarter {
 public:
  virtual ~AppStarter() = default;
  // Starts the application; false with a message in `error` when it could not be started.
  virtual bool start(const std::string& identifier, std::string* error) = 0;

  // An application that started but failed within its first second.
  struct LaunchFailure {
    std::string identifier;
    std::string error;
  };
  // The late failures learnt since the last call; with `waitForAll`, after the first second of every launch
  // has passed.
  virtual std::vector<LaunchFailure> lateFailures(bool waitForAll) = 0;
};

}  // namespace host
