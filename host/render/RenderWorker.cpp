#include "render/RenderWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace host {

namespace {

// How long a thread that waits for the other one looks again and again before it sleeps, and how long the
// worker looks for more work once it is done: within a frame the next piece follows at once.
constexpr auto kSpin = std::chrono::milliseconds(4);
constexpr auto kWorkerSpin = std::chrono::milliseconds(1);

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

struct RenderWorker::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::packaged_task<void()>> queue;
  std::atomic<std::size_t> queued{0};
  std::atomic<bool> resting{false};
  // Whether the worker sleeps until it is woken, which takes a good part of a millisecond.
  std::atomic<bool> asleep{false};
  std::thread thread;
  bool ending{false};
  bool allowed{std::thread::hardware_concurrency() > 1};

  void loop() {
    for (;;) {
      std::packaged_task<void()> task;
      // Work often comes in pairs within a frame: the worker looks for the next before it sleeps.
      RenderWorker::spinUntil(
          [this] {
            return queued.load(std::memory_order_acquire) > 0 || resting.load(std::memory_order_relaxed);
          },
          kWorkerSpin);
      {
        std::unique_lock lock(mutex);
        asleep.store(true, std::memory_order_relaxed);
        wake.wait(lock, [this] { return ending || !queue.empty(); });
        asleep.store(false, std::memory_order_relaxed);
        if (queue.empty()) return;
        task = std::move(queue.front());
        queue.pop_front();
        queued.fetch_sub(1, std::memory_order_release);
      }
      task();
    }
  }
};

RenderWorker& RenderWorker::shared() {
  static RenderWorker worker;
  return worker;
}

RenderWorker::RenderWorker() : state_(new State) {}

RenderWorker::~RenderWorker() {
  {
    std::lock_guard lock(state_->mutex);
    state_->ending = true;
  }
  state_->wake.notify_one();
  if (state_->thread.joinable()) state_->thread.join();
  delete state_;
}

bool RenderWorker::parallel() const {
  std::lock_guard lock(state_->mutex);
  return state_->allowed;
}

void RenderWorker::setAllowed(bool allowed) {
  std::lock_guard lock(state_->mutex);
  state_->allowed = allowed && std::thread::hardware_concurrency() > 1;
}

std::future<void> RenderWorker::run(std::function<void()> work) {
  std::packaged_task<void()> task(std::move(work));
  std::future<void> done = task.get_future();
  {
    std::unique_lock lock(state_->mutex);
    if (state_->allowed && !state_->ending) {
      if (!state_->thread.joinable()) state_->thread = std::thread([this] { state_->loop(); });
      state_->queue.push_back(std::move(task));
      state_->resting.store(false, std::memory_order_relaxed);
      state_->queued.fetch_add(1, std::memory_order_release);
      lock.unlock();
      state_->wake.notify_one();
      return done;
    }
  }
  task();
  return done;
}

bool RenderWorker::sleeping() const {
  return state_->asleep.load(std::memory_order_relaxed);
}

void RenderWorker::rest() {
  state_->resting.store(true, std::memory_order_relaxed);
}

void RenderWorker::spinUntil(const std::function<bool()>& done) {
  spinUntil(done, kSpin);
}

void RenderWorker::spinUntil(const std::function<bool()>& done, std::chrono::microseconds longest) {
  const auto until = std::chrono::steady_clock::now() + longest;
  // Mostly the processor's own pause between looks, which a waiting thread needs at most a few microseconds
  // of; now and then the processor offered to whatever else may run (a system call, itself dearer than a look
  // on a virtual machine).
  for (unsigned looks = 1; !done(); ++looks) {
    if (looks % 64 == 0) {
      if (std::chrono::steady_clock::now() >= until) return;
      std::this_thread::yield();
    } else {
      pause();
    }
  }
}

void RenderWorker::awaitCount(const std::atomic<int>& counter, int target) {
  spinUntil([&counter, target] { return counter.load(std::memory_order_acquire) >= target; });
  for (int seen = counter.load(std::memory_order_acquire); seen < target;
       seen = counter.load(std::memory_order_acquire))
    counter.wait(seen, std::memory_order_acquire);
}

SharedStages::SharedStages(std::vector<int> items)
    : items_(std::move(items)),
      next_(new std::atomic<int>[items_.size()]),
      done_(new std::atomic<int>[items_.size()]) {
  for (std::size_t i = 0; i < items_.size(); ++i) next_[i] = done_[i] = 0;
}

void SharedStages::work(const std::function<void(int stage, int item)>& item) {
  for (std::size_t stage = 0; stage < items_.size(); ++stage) {
    for (int i; (i = next_[stage].fetch_add(1)) < items_[stage];) {
      item(int(stage), i);
      done_[stage].fetch_add(1, std::memory_order_release);
      done_[stage].notify_all();
    }
    RenderWorker::awaitCount(done_[stage], items_[stage]);
  }
}

void RenderWorker::split(const std::function<void(int part)>& work) {
  // A sleeping worker would start its part later than the caller could do it.
  if (!parallel() || sleeping()) {
    work(0);
    work(1);
    return;
  }
  std::future<void> second = run([&work] { work(1); });
  work(0);
  await(second);
}

}  // namespace host
