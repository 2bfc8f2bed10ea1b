// A second thread for the pixel work of a frame: what a frame can start early or split in two runs there
// while the main thread goes on. On a machine with one processor everything runs where it is asked for.
// The thread is started the first time work is given and sleeps, without waking, while there is none.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace host {

// Work in stages that threads share: each thread that calls work() takes the next item of a stage not yet
// taken, one at a time, and starts on a stage only once every item of the stage before is done. One thread
// alone does it all, so that none waits for another that may not come.
class SharedStages {
 public:
  explicit SharedStages(std::vector<int> items);
  void work(const std::function<void(int stage, int item)>& item);

 private:
  std::vector<int> items_;
  std::unique_ptr<std::atomic<int>[]> next_, done_;
};

class RenderWorker {
 public:
  static RenderWorker& shared();

  // Whether work given runs beside the caller (a second processor and the worker allowed).
  bool parallel() const;
  // Tests compare what is drawn on one thread with what is drawn on two.
  void setAllowed(bool allowed);

  // Runs `work` on the worker, after what it was given before; the future is ready once it has run. Without
  // a second processor it runs now, in the caller.
  std::future<void> run(std::function<void()> work);

  // Waits for what another thread is making and gives it.
  template <typename T>
  static T await(std::future<T>& made) {
    spinUntil([&made] { return made.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return made.get();
  }
  // Looks whether `done` holds again and again for a few milliseconds, then gives up: a sleeping thread
  // woken on another processor of a virtual machine may start a good part of a millisecond later, which is a
  // large part of a frame, and the work of a frame waited for is shorter than this.
  static void spinUntil(const std::function<bool()>& done);
  static void spinUntil(const std::function<bool()>& done, std::chrono::microseconds longest);
  // Waits until `counter` is at least `target`, looking again and again first; whoever raises it calls its
  // notify_all().
  static void awaitCount(const std::atomic<int>& counter, int target);

  // Whether the worker waits to be woken, as it does once it has found no more work for a while.
  bool sleeping() const;

  // The frame is done: a worker looking for more work sleeps now rather than a millisecond later, leaving the
  // processor to the display server and to whoever waits for the frame.
  void rest();

  // Runs work(1) on the worker and work(0) in the caller, and returns once both are done; work(0) then
  // work(1) in the caller without a second processor, or while the worker sleeps (between frames).
  void split(const std::function<void(int part)>& work);

  RenderWorker(const RenderWorker&) = delete;
  RenderWorker& operator=(const RenderWorker&) = delete;

 private:
  RenderWorker();
  ~RenderWorker();
  struct State;
  State* state_;
};

}  // namespace host
