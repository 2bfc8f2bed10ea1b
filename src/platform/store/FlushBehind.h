// A thread that finishes file replaces behind their writers.
//
// The last steps of a durable replace wait for the disk without changing what a reader sees: flushing the
// folder that records the rename, and letting go of the old file (a file system that discards freed blocks
// waits for the disk when the old file's last descriptor closes). A program that can say when its writes
// must be on disk installs one of these (AtomicFile::setFlushBehind); a write then returns once its new
// bytes are on disk and in place, and the rest happens here, in the order it was handed over. A crash before
// then leaves the old file or the new one, whole, as a crash during any write does.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ljp {

class FlushBehind {
 public:
  FlushBehind();
  // Finishes everything handed over, then ends the thread.
  ~FlushBehind();
  FlushBehind(const FlushBehind&) = delete;
  FlushBehind& operator=(const FlushBehind&) = delete;

  // Runs `task` on the thread after every task handed over before it.
  void post(std::function<void()> task);
  // Returns once every task handed over so far has run.
  void settle();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool busy_{false};  // the thread is running a task it took off the queue
  bool ending_{false};
  std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace ljp
