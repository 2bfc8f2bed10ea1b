// An advisory lock (flock) on "<path>.lock" beside a store, held for one read-modify-write of it, and waited
// for a bounded time only: a writer that hangs elsewhere must not hang everyone behind it.
#pragma once

#include <chrono>
#include <string>
#include <system_error>

namespace ljp {

class StoreLock {
 public:
  explicit StoreLock(const std::string& storePath,
                     std::chrono::milliseconds patience = std::chrono::milliseconds(5000));
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool held() const { return fd_ >= 0; }
  // Why the lock is not held: ETIMEDOUT when another holder kept it past the patience, else the system's.
  std::error_code error() const { return error_; }

 private:
  int fd_{-1};
  std::error_code error_;
};

}  // namespace ljp
