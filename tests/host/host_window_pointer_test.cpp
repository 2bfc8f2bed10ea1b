// One finger on the glass from two kinds of pointer, and the status-bar tap that fires the trigger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/PointerRouter.h"

namespace {

using host::PointerRouter;

class PointerRouterTest : public ::testing::Test {
 protected:
  PointerRouter router{[this](ljp::TouchPhase phase, ljp::Point p) { record(phase, p); },
                       [](ljp::Point p) { return p.y < 20; }, [this] { seen.push_back("tap"); }};
  std::vector<std::string> seen;
  const PointerRouter::Pointer finger{7, 1};
  const PointerRouter::Pointer otherFinger{7, 2};

 private:
  void record(ljp::TouchPhase phase, ljp::Point p) {
    const char* names[] = {"began", "moved", "ended", "cancelled"};
    seen.push_back(std::string(names[static_cast<int>(phase)]) + " " + std::to_string(int(p.x)) + "," +
                   std::to_string(int(p.y)));
  }
};

TEST_F(PointerRouterTest, TheFirstPointerDownOwnsTheTouchUntilItLifts) {
  EXPECT_TRUE(router.press(finger, {10, 100}));
  EXPECT_FALSE(router.press(PointerRouter::kMouse, {50, 50}));  // the mouse waits its turn
  EXPECT_FALSE(router.move(otherFinger, {60, 60}));
  EXPECT_FALSE(router.move(PointerRouter::kMouse, {60, 60}));
  EXPECT_TRUE(router.move(finger, {20, 110}));
  EXPECT_FALSE(router.release(PointerRouter::kMouse, {60, 60}));
  EXPECT_TRUE(router.release(finger, {30, 120}));
  EXPECT_FALSE(router.isDown());
  // Now the mouse may.
  EXPECT_TRUE(router.press(PointerRouter::kMouse, {5, 300}));
  EXPECT_TRUE(router.cancel());
  EXPECT_FALSE(router.move(PointerRouter::kMouse, {6, 301}));
  EXPECT_EQ(seen, (std::vector<std::string>{"began 10,100", "moved 20,110", "ended 30,120", "began 5,300",
                                            "cancelled 5,300"}));
}

TEST_F(PointerRouterTest, ATapOnTheStatusBarFiresTheTriggerAndTouchesNothing) {
  router.press(finger, {100, 5});
  router.move(finger, {120, 8});
  router.release(finger, {120, 10});
  EXPECT_EQ(seen, std::vector<std::string>{"tap"});

  // A press that leaves the strip before it lifts is neither a tap nor a touch.
  seen.clear();
  router.press(PointerRouter::kMouse, {100, 5});
  router.move(PointerRouter::kMouse, {100, 200});
  EXPECT_FALSE(router.release(PointerRouter::kMouse, {100, 200}));
  EXPECT_FALSE(router.cancel());
  // A touch that begins below the strip stays a touch when it lifts on it.
  router.press(PointerRouter::kMouse, {100, 40});
  router.release(PointerRouter::kMouse, {100, 5});
  EXPECT_EQ(seen, (std::vector<std::string>{"began 100,40", "ended 100,5"}));
}

}  // namespace
