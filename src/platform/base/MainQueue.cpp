#include "platform/base/MainQueue.h"

#include <algorithm>

namespace ljp {

MainQueue& MainQueue::main() {
  // Never destroyed: blocks still pending at exit may own views whose destructors need the queue.
  static auto* queue = new MainQueue;
  return *queue;
}

void MainQueue::dispatchAfter(std::int64_t when, std::function<void()> block) {
  if (!block) return;
  pending_.emplace(std::make_pair(when, sequence_++), std::move(block));
}

void MainQueue::advance(std::int64_t deltaNs) {
  std::int64_t target = now_ + std::max<std::int64_t>(deltaNs, 0);
  while (!pending_.empty() && pending_.begin()->first.first <= target) {
    auto node = pending_.extract(pending_.begin());
    // A block scheduled for a time already past runs late, without turning the clock back.
    now_ = std::max(now_, node.key().first);
    // The block is moved out before it runs, so it may schedule others (or reset the queue) freely; what it
    // captured lives until it returns.
    auto block = std::move(node.mapped());
    block();
  }
  now_ = std::max(now_, target);
}

std::int64_t MainQueue::nextDueTime() const {
  return pending_.empty() ? -1 : pending_.begin()->first.first;
}

std::size_t MainQueue::pendingCountForTesting() const {
  return pending_.size();
}

void MainQueue::resetForTesting() {
  // Blocks are destroyed after the queue is empty: their captures may schedule or cancel while they go.
  auto dropped = std::move(pending_);
  pending_.clear();
  now_ = 0;
  sequence_ = 0;
  dropped.clear();
}

}  // namespace ljp
