// The main queue's virtual clock and the alpha animations drawn by it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/MainQueue.h"
#include "platform/toolkit/View.h"

using namespace ljp;

namespace {

// One millisecond in the queue's unit, nanoseconds.
constexpr std::int64_t kMs = 1'000'000;

// The queue is a single object shared by the whole process. Resetting it on both sides sets the
// clock to 0 and drops pending blocks, so none can run later with references into a finished test.
class MainQueueTest : public testing::Test {
 protected:
  void SetUp() override { MainQueue::main().resetForTesting(); }
  void TearDown() override { MainQueue::main().resetForTesting(); }
  MainQueue& queue = MainQueue::main();
};

}  // namespace

TEST_F(MainQueueTest, RunsDueBlocksInTimeThenSchedulingOrderWithTheirOwnTime) {
  std::vector<std::string> ran;
  // Makes a block that logs its name with the clock as seen from inside it. The name is copied
  // because the block outlives the call; `ran` is a reference and must outlive the blocks.
  auto note = [&](std::string name) {
    return [&ran, name] { ran.push_back(name + "@" + std::to_string(MainQueue::main().now() / kMs)); };
  };
  queue.dispatchAfter(20 * kMs, note("b"));
  queue.dispatchAfter(10 * kMs, note("a"));
  queue.dispatchAfter(20 * kMs, note("c"));
  queue.dispatchAfter(10 * kMs, note("a2"));
  queue.dispatchAfter(31 * kMs, note("late"));
  EXPECT_EQ(queue.pendingCountForTesting(), 5u);
  EXPECT_EQ(queue.nextDueTime(), 10 * kMs);

  queue.advance(30 * kMs);
  // Inside a block the clock shows that block's due time, not the target of 30 ms. Equal times
  // keep scheduling order, so a2 follows a although b was queued between them.
  EXPECT_EQ(ran, (std::vector<std::string>{"a@10", "a2@10", "b@20", "c@20"}));
  EXPECT_EQ(queue.now(), 30 * kMs);
  EXPECT_EQ(queue.nextDueTime(), 31 * kMs);

  queue.advance(kMs);  // a block due exactly at the target runs
  EXPECT_EQ(ran.back(), "late@31");
  // An empty queue reports -1, which callers must tell apart from a real time.
  EXPECT_EQ(queue.nextDueTime(), -1);
  EXPECT_EQ(queue.pendingCountForTesting(), 0u);
}

TEST_F(MainQueueTest, BlocksScheduledByBlocksRunWhenTheyFallDue) {
  std::vector<std::string> ran;
  // Runs at 10 ms and schedules for 15, 5 and 60 ms. The block for 5 ms runs next, still at 10,
  // then the one at 12, then 15; the one for 60 lies beyond the advance and stays pending.
  queue.dispatchAfter(10 * kMs, [&] {
    ran.push_back("first");
    auto now = MainQueue::main().now();
    MainQueue::main().dispatchAfter(
        now + 5 * kMs, [&] { ran.push_back("soon@" + std::to_string(MainQueue::main().now() / kMs)); });
    MainQueue::main().dispatchAfter(
        now - 5 * kMs, [&] { ran.push_back("past@" + std::to_string(MainQueue::main().now() / kMs)); });
    MainQueue::main().dispatchAfter(now + 50 * kMs, [&] { ran.push_back("later"); });
  });
  queue.dispatchAfter(12 * kMs, [&] { ran.push_back("second"); });
  queue.advance(30 * kMs);
  // The block already overdue runs next, without turning the clock back.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "past@10", "second", "soon@15"}));
  EXPECT_EQ(queue.pendingCountForTesting(), 1u);
  EXPECT_EQ(queue.now(), 30 * kMs);
}

TEST_F(MainQueueTest, OverdueBlockRunsAtTheNextAdvanceEvenOfZero) {
  queue.advance(100 * kMs);
  int runs = 0;
  // Due at 100 - 40 = 60 ms, already past, yet scheduling never runs a block itself: both wait for
  // an advance.
  queue.dispatchAfter(MainQueue::dispatchTime(queue.now(), -40 * kMs), [&] { ++runs; });
  queue.dispatchAfter(queue.now(), [&] { ++runs; });
  EXPECT_EQ(runs, 0);
  queue.advance(0);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(queue.now(), 100 * kMs);
}

TEST_F(MainQueueTest, BlocksOwnTheirCapturesUntilTheyRunOrTheQueueResets) {
  auto view = View::create();
  std::weak_ptr<View> weak = view;
  queue.dispatchAfter(10 * kMs, [view] { view->setAlpha(0.5); });
  view.reset();
  EXPECT_FALSE(weak.expired());
  queue.advance(10 * kMs);
  // The block is destroyed once it has run, and the last reference to the view goes with it.
  EXPECT_TRUE(weak.expired());

  auto other = View::create();
  std::weak_ptr<View> weakOther = other;
  // The reset path: this block never runs, but dropping it must still release its capture.
  queue.dispatchAfter(10 * kMs, [other] {});
  other.reset();
  queue.resetForTesting();
  EXPECT_TRUE(weakOther.expired());
  EXPECT_EQ(queue.now(), 0);
  EXPECT_EQ(queue.pendingCountForTesting(), 0u);
}

TEST_F(MainQueueTest, AnimatedAlphaEasesFromOldToNewOverTheDuration) {
  auto view = View::create();
  view->setAlpha(0);
  queue.advance(500 * kMs);  // animations start at the clock's current time, not at zero
  View::animateWithDuration(0.4, [&] { view->setAlpha(1.0); });
  // The model value changes at once; only the presentation value moves with the clock.
  EXPECT_EQ(view->alpha(), 1.0);
  EXPECT_EQ(view->presentationAlpha(), 0.0);
  // The host advances to the end of the animation through the queue.
  EXPECT_EQ(queue.nextDueTime(), 900 * kMs);

  struct Sample {
    std::int64_t atMs;
    double expected;
  };
  // The ease-in-ease-out curve through (0.42, 0) and (0.58, 1).
  const Sample samples[] = {{600, 0.1291619310473198}, {700, 0.5}, {800, 0.8708380689526802}};
  for (const auto& s : samples) {
    // advance takes a step, not a time, so the current time is subtracted: 600 - 500 = 100 ms for
    // the first sample.
    queue.advance(s.atMs * kMs - queue.now());
    EXPECT_NEAR(view->presentationAlpha(), s.expected, 1e-9) << s.atMs;
  }
  queue.advance(100 * kMs);
  EXPECT_EQ(view->presentationAlpha(), 1.0);
  EXPECT_EQ(queue.pendingCountForTesting(), 0u);
}

TEST_F(MainQueueTest, PlainSetAlphaCancelsAnAnimationAndUnchangedViewsDoNotAnimate) {
  auto view = View::create();
  auto still = View::create();
  view->setAlpha(1.0);
  View::animateWithDuration(1.0, [&] {
    view->setAlpha(0.0);
    still->setAlpha(1.0);  // the same value: nothing to draw
  });
  EXPECT_EQ(still->presentationAlpha(), 1.0);
  queue.advance(500 * kMs);
  EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-9);
  view->setAlpha(0.3);
  EXPECT_EQ(view->presentationAlpha(), 0.3);
  // Time moves on within the cancelled animation's second to show that it no longer overrides the
  // value.
  queue.advance(100 * kMs);
  EXPECT_EQ(view->presentationAlpha(), 0.3);
}

TEST_F(MainQueueTest, NestedAnimationsKeepTheirOwnDurations) {
  auto outer = View::create();
  auto inner = View::create();
  outer->setAlpha(0);
  inner->setAlpha(0);
  View::animateWithDuration(1.0, [&] {
    outer->setAlpha(1);
    // Both animations start at the same instant, so at 250 ms the inner one is halfway, and at 500
    // ms it has ended while the outer one is halfway.
    View::animateWithDuration(0.5, [&] { inner->setAlpha(1); });
  });
  queue.advance(250 * kMs);
  EXPECT_NEAR(inner->presentationAlpha(), 0.5, 1e-9);
  queue.advance(250 * kMs);
  EXPECT_EQ(inner->presentationAlpha(), 1.0);
  EXPECT_NEAR(outer->presentationAlpha(), 0.5, 1e-9);
  queue.advance(500 * kMs);
  EXPECT_EQ(outer->presentationAlpha(), 1.0);
}

TEST_F(MainQueueTest, ZeroDurationAndDroppedViewsAreHarmless) {
  auto view = View::create();
  // With no duration the value is applied directly and nothing is left in the queue.
  View::animateWithDuration(0, [&] { view->setAlpha(0.2); });
  EXPECT_EQ(view->presentationAlpha(), 0.2);
  EXPECT_EQ(queue.pendingCountForTesting(), 0u);

  View::animateWithDuration(1.0, [&] { view->setAlpha(0.8); });
  view.reset();  // the animation lives in the view and goes with it
  // Goes past the end of the animation, so anything it queued comes due after the view is gone.
  queue.advance(2 * kNanosecondsPerSecond);
  // A null block is accepted and schedules nothing.
  View::animateWithDuration(1.0, nullptr);
  EXPECT_EQ(queue.pendingCountForTesting(), 0u);
}
