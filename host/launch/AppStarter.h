// A catalogue that can start its applications for real.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace host {

class AppStarter {
 public:
  virtual ~AppStarter() = default;
  enum class Outcome { Started, Failed, Pending };
  // Starts the application, waiting at most a frame: Failed with a message in `error` when it could not be
  // started; Pending when the outcome comes later, through finishedStarts().
  virtual Outcome start(const std::string& identifier, std::string* error) = 0;

  struct Failure {
    std::string identifier;
    std::string error;
  };
  // The starts that failed since the last call, waiting at most `wait` for what is still going on: a pending
  // one that failed, or an application that started but failed within its first second.
  virtual std::vector<Failure> finishedStarts(std::chrono::milliseconds wait) = 0;
  // Whether a start is still going on (pending, or in its first second).
  virtual bool startsPending() const = 0;
  // A descriptor that becomes readable when news of a start comes, to wait on beside others while a start is
  // going on; -1 when there is none (finishedStarts is then asked at the next turn).
  virtual int startsDescriptor() const { return -1; }
};

}  // namespace host
