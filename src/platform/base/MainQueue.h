// The main queue: blocks to run at a time of its clock. The clock is virtual: it counts nanoseconds as a
// 64-bit integer and moves only when the host advances it, so that a run is repeatable.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace ljp {

inline constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

class MainQueue {
 public:
  static MainQueue& main();

  std::int64_t now() const { return now_; }
  // A time `deltaNs` after `base` (dispatch_time).
  static std::int64_t dispatchTime(std::int64_t base, std::int64_t deltaNs) { return base + deltaNs; }
  // Runs `block` when the clock reaches `when` (dispatch_after). Blocks due at the same time run in the order
  // they were scheduled; the block owns what it captured until it has run.
  void dispatchAfter(std::int64_t when, std::function<void()> block);

  // Moves the clock forward by `deltaNs`, running every block that falls due, in due order, with the clock
  // set to each block's own time while it runs. Blocks scheduled by a running block run too if they fall due.
  void advance(std::int64_t deltaNs);
  // The time of the earliest pending block, or -1.
  std::int64_t nextDueTime() const;
  std::size_t pendingCountForTesting() const;
  // Drops every pending block and sets the clock to zero (for tests).
  void resetForTesting();

 private:
  MainQueue() = default;
  std::int64_t now_{0};
  std::uint64_t sequence_{0};
  std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> pending_;
};

}  // namespace ljp
