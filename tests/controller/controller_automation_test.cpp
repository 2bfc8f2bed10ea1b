// The self-exercising loop: walk the strip one entry every 0.2 s, close, reopen, walk again.
#include "LauncherHarness.h"

namespace {

using lj::test::LauncherHarness;

class AutomationTest : public LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
      catalogue->add(std::u16string(u"com.example.") + c, std::u16string(1, c) + u"pp");
    }
  }
  // When the k-th step (from 1) falls, in nanoseconds after automate: the delay is summed in single
  // precision.
  static std::int64_t stepTime(int k) {
    float d = 0;
    for (int i = 0; i < k; ++i) d += 0.2f;
    return static_cast<std::int64_t>(d * 1e9f);
  }
  void advanceTo(std::int64_t t) { ljp::MainQueue::main().advance(t - ljp::MainQueue::main().now()); }
  bool shown() { return controller()->ljw() && !controller()->ljw()->isHidden(); }
};

TEST_F(AutomationTest, StepTimesDriftWithSinglePrecision) {
  EXPECT_EQ(stepTime(1), 200000000);
  EXPECT_EQ(stepTime(10), 2000000256) << "the tenth step falls 256 ns late";
  EXPECT_LT(stepTime(40), 8000000000);
}

TEST_F(AutomationTest, WalksEveryStripSubviewThenClosesAndStartsOver) {
  startUp();
  controller()->start_automate();
  auto strip = view()->tmpAlphabetslist();
  ASSERT_EQ(strip->subviews().size(), 27u) << "the empty-list label and 26 letters";
  auto cursor = view()->cursor();

  // Each step puts the cursor on the centre of one strip subview, in subview order.
  for (int k = 1; k <= 26; ++k) {
    advanceTo(stepTime(k) - 1);
    EXPECT_NE(cursor->center(), strip->subviews()[k - 1]->center()) << k;
    advanceTo(stepTime(k));
    EXPECT_EQ(cursor->center(), strip->subviews()[k - 1]->center()) << k;
    EXPECT_TRUE(shown());
  }
  advanceTo(stepTime(27) - 1);
  EXPECT_TRUE(shown());
  advanceTo(stepTime(27));
  EXPECT_FALSE(shown()) << "the 27th step closes the overlay";
  advanceTo(stepTime(27) + 1'000'000'000 - 1);
  EXPECT_FALSE(shown());
  advanceTo(stepTime(27) + 1'000'000'000);
  ASSERT_TRUE(shown()) << "reopened one second later";
  auto newStrip = view()->tmpAlphabetslist();
  EXPECT_NE(newStrip, strip);
  // One second after reopening the next walk is scheduled: its first step is 0.2 s after that.
  const std::int64_t nextWalk = stepTime(27) + 2'000'000'000;
  advanceTo(nextWalk + stepTime(1) - 1);
  EXPECT_NE(view()->cursor()->center(), newStrip->subviews()[0]->center());
  advanceTo(nextWalk + stepTime(1));
  EXPECT_EQ(view()->cursor()->center(), newStrip->subviews()[0]->center());
}

TEST_F(AutomationTest, AutomateWhileClosedDoesNothing) {
  startUp();
  controller()->automate();
  EXPECT_EQ(ljp::MainQueue::main().pendingCountForTesting(), 0u);
  wait(10);
  EXPECT_EQ(controller()->ljw(), nullptr);
}

TEST_F(AutomationTest, ClosingMidWalkStillRestartsOnTime) {
  startUp();
  controller()->start_automate();
  advanceTo(stepTime(5));
  controller()->deactivate();
  advanceTo(stepTime(27) - 1);
  EXPECT_EQ(controller()->ljw(), nullptr);
  advanceTo(stepTime(27) + 1'000'000'000);
  EXPECT_TRUE(shown());
}

}  // namespace
