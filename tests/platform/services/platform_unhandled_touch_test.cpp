// A touch that no window takes falls through to the handler the host installs for what lies beneath them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/services/Application.h"
#include "platform/toolkit/Window.h"

namespace {

using ljp::Point;
using ljp::TouchPhase;

struct Reported {
  TouchPhase phase;
  Point point;
  friend bool operator==(const Reported&, const Reported&) = default;
};

std::ostream& operator<<(std::ostream& os, const Reported& r) {
  return os << int(r.phase) << "@(" << r.point.x << "," << r.point.y << ")";
}

// A view that counts the phases it receives.
class CountingView : public ljp::View {
 public:
  using View::View;
  void touchesBegan(const ljp::TouchSet&, const ljp::Event&) override { ++began; }
  void touchesEnded(const ljp::TouchSet&, const ljp::Event&) override { ++ended; }
  void touchesCancelled(const ljp::TouchSet&, const ljp::Event&) override { ++cancelled; }
  int began{0}, ended{0}, cancelled{0};
};

class UnhandledTouchTest : public ::testing::Test {
 public:
  void SetUp() override {
    app.setUnhandledTouchHandler([this](TouchPhase phase, Point p) { reported.push_back({phase, p}); });
    window = ljp::Window::create(ljp::makeRect(0, 0, 100, 100));
    view = std::make_shared<CountingView>(ljp::makeRect(0, 0, 100, 100));
    window->addSubview(view);
  }
  void TearDown() override { app.resetForTesting(); }

  ljp::Application& app = ljp::Application::sharedApplication();
  std::shared_ptr<ljp::Window> window;
  std::shared_ptr<CountingView> view;
  std::vector<Reported> reported;
};

TEST_F(UnhandledTouchTest, TouchOutsideEveryVisibleWindowFallsThroughWithEveryPhase) {
  // The window is hidden: nothing takes the touch.
  app.sendTouch(TouchPhase::Began, {10, 20});
  app.sendTouch(TouchPhase::Moved, {30, 20});
  app.sendTouch(TouchPhase::Ended, {50, 25});
  // Shown, it takes what lands on it; beside it the touch still falls through, and follows the finger over
  // it.
  window->setHidden(false);
  app.sendTouch(TouchPhase::Began, {150, 20});
  app.sendTouch(TouchPhase::Moved, {50, 20});
  app.sendTouch(TouchPhase::Cancelled, {50, 20});
  app.sendTouch(TouchPhase::Began, {10, 10});
  app.sendTouch(TouchPhase::Ended, {10, 10});
  // A move or a lift with no touch in progress goes nowhere.
  app.sendTouch(TouchPhase::Moved, {150, 20});
  app.sendTouch(TouchPhase::Ended, {150, 20});

  EXPECT_EQ(reported, (std::vector<Reported>{{TouchPhase::Began, {10, 20}},
                                             {TouchPhase::Moved, {30, 20}},
                                             {TouchPhase::Ended, {50, 25}},
                                             {TouchPhase::Began, {150, 20}},
                                             {TouchPhase::Moved, {50, 20}},
                                             {TouchPhase::Cancelled, {50, 20}}}));
  EXPECT_EQ(view->began, 1);
  EXPECT_EQ(view->ended, 1);
}

TEST_F(UnhandledTouchTest, ASecondFingerIsIgnoredWhileTheFallenThroughOneIsHeld) {
  window->setHidden(false);
  app.sendTouch(TouchPhase::Began, {150, 20});
  app.sendTouch(TouchPhase::Moved, {160, 30});
  app.sendTouch(TouchPhase::Began, {10, 10});  // a second finger, onto the window
  app.sendTouch(TouchPhase::Ended, {10, 10});  // the held finger lifts
  EXPECT_EQ(reported, (std::vector<Reported>{{TouchPhase::Began, {150, 20}},
                                             {TouchPhase::Moved, {160, 30}},
                                             {TouchPhase::Ended, {10, 10}}}));
  EXPECT_EQ(view->began, 0);

  // Without a handler nothing is reported and nothing is held.
  app.setUnhandledTouchHandler(nullptr);
  app.sendTouch(TouchPhase::Began, {150, 20});
  app.sendTouch(TouchPhase::Ended, {150, 20});
  EXPECT_EQ(reported.size(), 3u);
  EXPECT_FALSE(app.hasActiveTouch());
}

}  // namespace
