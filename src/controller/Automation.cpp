#include <cstdint>

#include "controller/LetterjumpController.h"
#include "platform/base/MainQueue.h"

namespace {

// Shared by every run of the driver in the process, as plain counters on the main thread.
std::int32_t gEntryTotal = 0;
std::int32_t gStepsDone = 0;

constexpr float kStepSeconds = 0.2f;
constexpr std::int64_t kRestartDelayNs = ljp::kNanosecondsPerSecond;

}  // namespace

void LetterjumpController::start_automate() {
  activate();
  automate();
}

void LetterjumpController::automate() {
  if (!ljv_ || !ljw_) return;
  auto strip = ljv_->tmpAlphabetslist();
  const auto entries = strip ? strip->subviews() : std::vector<std::shared_ptr<ljp::View>>{};
  gEntryTotal = static_cast<std::int32_t>(entries.size());

  auto self = sharedAs<LetterjumpController>();
  auto& queue = ljp::MainQueue::main();
  // The running delay is summed in single precision, so the steps drift from exact multiples of 0.2 s.
  float delay = 0;
  for (const auto& entry : entries) {
    delay += kStepSeconds;
    const auto delayNs = static_cast<std::int64_t>(delay * static_cast<float>(ljp::kNanosecondsPerSecond));
    queue.dispatchAfter(ljp::MainQueue::dispatchTime(queue.now(), delayNs), [self, entry] {
      if (auto view = self->ljv()) view->touchesMovedAtPoint(entry->center(), nullptr);
      ++gStepsDone;
      self->maybegoagain();
    });
  }
}

void LetterjumpController::maybegoagain() {
  if (gStepsDone < gEntryTotal) return;
  gStepsDone = 0;
  deactivate();
  auto self = sharedAs<LetterjumpController>();
  auto& queue = ljp::MainQueue::main();
  queue.dispatchAfter(ljp::MainQueue::dispatchTime(queue.now(), kRestartDelayNs), [self] {
    self->activate();
    auto& q = ljp::MainQueue::main();
    q.dispatchAfter(ljp::MainQueue::dispatchTime(q.now(), kRestartDelayNs), [self] { self->automate(); });
  });
}
