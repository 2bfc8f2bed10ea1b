/*
 * Runs posted tasks one at a time on a single thread, with one condition variable waking both that
 * thread and the callers of settle.
 */
#include "platform/store/FlushBehind.h"

namespace ljp {

FlushBehind::FlushBehind() : thread_([this] { serve(); }) {}

FlushBehind::~FlushBehind() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FlushBehind::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
}

void FlushBehind::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void FlushBehind::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !tasks_.empty() || ending_; });
    // What was handed over is finished even when the owner is going away.
    if (tasks_.empty()) return;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // Set before the lock is released: the queue may be empty by now, and settle must not return
    // while this task still runs.
    busy_ = true;
    lock.unlock();
    task();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace ljp
