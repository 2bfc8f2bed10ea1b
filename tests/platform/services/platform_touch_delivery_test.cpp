// Touch delivery: the window a touch lands in, the view it sticks to, the responder chain, and handlers that
// tear the tree down while their own touch is being delivered.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/services/Application.h"
#include "platform/toolkit/Touch.h"
#include "platform/toolkit/View.h"
#include "platform/toolkit/Window.h"

using namespace ljp;

namespace {

// Records every phase it receives as "<name>:<phase>@x,y" (in its own space), then passes it on.
class RecordingView : public View {
 public:
  RecordingView(std::string label, std::vector<std::string>& log, bool handles, Rect frame)
      : View(frame), label_(std::move(label)), log_(log), handles_(handles) {}

  std::function<void()> onEnded;

  void touchesBegan(const TouchSet& t, const Event& e) override {
    if (note("began", t, e)) View::touchesBegan(t, e);
  }
  void touchesMoved(const TouchSet& t, const Event& e) override {
    if (note("moved", t, e)) View::touchesMoved(t, e);
  }
  void touchesEnded(const TouchSet& t, const Event& e) override {
    if (note("ended", t, e)) View::touchesEnded(t, e);
    if (onEnded) onEnded();
  }
  void touchesCancelled(const TouchSet& t, const Event& e) override {
    if (note("cancelled", t, e)) View::touchesCancelled(t, e);
  }

 private:
  // Whether the phase goes on up the chain.
  bool note(const char* phase, const TouchSet& touches, const Event& event) {
    EXPECT_EQ(touches.size(), 1u);
    EXPECT_EQ(event.allTouches(), touches);
    EXPECT_EQ(event.anyTouch(), touches.front());
    Point p = event.anyTouch()->locationInView(this);
    log_.push_back(label_ + ":" + phase + "@" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    return !handles_;
  }
  std::string label_;
  std::vector<std::string>& log_;
  bool handles_;
};

std::shared_ptr<Window> shownWindow(Rect frame, double level = kWindowLevelNormal) {
  auto window = Window::create(frame);
  window->setWindowLevel(level);
  window->setHidden(false);
  return window;
}

class TouchDeliveryTest : public testing::Test {
 protected:
  void SetUp() override { Application::sharedApplication().resetForTesting(); }
  void TearDown() override { Application::sharedApplication().resetForTesting(); }
};

}  // namespace

TEST_F(TouchDeliveryTest, UnhandledPhasesBubbleUpTheResponderChain) {
  std::vector<std::string> log;
  auto window = shownWindow(makeRect(0, 0, 200, 200));
  auto handler = std::make_shared<RecordingView>("handler", log, true, makeRect(0, 0, 200, 200));
  auto passer = std::make_shared<RecordingView>("passer", log, false, makeRect(50, 50, 100, 100));
  auto plain = View::create(makeRect(10, 10, 20, 20));
  window->addSubview(handler);
  handler->addSubview(passer);
  passer->addSubview(plain);

  auto& app = Application::sharedApplication();
  app.sendTouch(TouchPhase::Began, {65, 65});
  app.sendTouch(TouchPhase::Ended, {70, 65});
  EXPECT_EQ(log, (std::vector<std::string>{"passer:began@15,15", "handler:began@65,65", "passer:ended@20,15",
                                           "handler:ended@70,65"}));
}

TEST_F(TouchDeliveryTest, TouchBeginsInTheTopmostVisibleWindowThatContainsIt) {
  std::vector<std::string> log;
  auto make = [&](const char* label, Rect frame, double level) {
    auto window = shownWindow(frame, level);
    window->addSubview(
        std::make_shared<RecordingView>(label, log, true, makeRect(0, 0, frame.width(), frame.height())));
    return window;
  };
  auto base = make("base", makeRect(0, 0, 375, 667), kWindowLevelNormal);
  auto raised = make("raised", makeRect(100, 100, 100, 100), kWindowLevelStatusBar);
  auto sameLevelLater = make("later", makeRect(0, 0, 50, 50), kWindowLevelNormal);
  auto hiddenTop = make("hidden", makeRect(0, 0, 375, 667), kWindowLevelStatusBar + 1);
  hiddenTop->setHidden(true);

  struct Case {
    Point p;
    const char* expected;
  };
  const Case cases[] = {
      {{150, 150}, "raised:began@50,50"},  // window space, not screen space
      {{100, 100}, "raised:began@0,0"},   {{200, 200}, "base:began@200,200"},
      {{10, 10}, "later:began@10,10"},    {{60, 10}, "base:began@60,10"},
  };
  auto& app = Application::sharedApplication();
  for (const auto& c : cases) {
    log.clear();
    app.sendTouch(TouchPhase::Began, c.p);
    app.sendTouch(TouchPhase::Cancelled, c.p);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], c.expected);
  }

  raised->setHidden(true);
  log.clear();
  app.sendTouch(TouchPhase::Began, {150, 150});
  EXPECT_EQ(log, std::vector<std::string>{"base:began@150,150"});

  // A turned window's box may contain a point that its views do not; the touch then goes to the windows
  // below.
  app.sendTouch(TouchPhase::Cancelled, {150, 150});
  auto turned = make("turned", makeRect(0, 0, 100, 100), kWindowLevelStatusBar + 2);
  turned->setTransform(AffineTransform::rotation(std::numbers::pi / 4));
  log.clear();
  app.sendTouch(TouchPhase::Began, {2, 2});
  app.sendTouch(TouchPhase::Cancelled, {2, 2});
  app.sendTouch(TouchPhase::Began, {50, 50});
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "later:began@2,2");
  EXPECT_EQ(log[2], "turned:began@50,50");
}

TEST_F(TouchDeliveryTest, LaterPhasesGoToTheViewTheTouchBeganIn) {
  std::vector<std::string> log;
  auto window = shownWindow(makeRect(0, 0, 200, 200));
  auto left = std::make_shared<RecordingView>("left", log, true, makeRect(0, 0, 100, 200));
  auto right = std::make_shared<RecordingView>("right", log, true, makeRect(100, 0, 100, 200));
  window->addSubview(left);
  window->addSubview(right);

  auto& app = Application::sharedApplication();
  app.sendTouch(TouchPhase::Began, {10, 10});
  EXPECT_TRUE(app.hasActiveTouch());
  app.sendTouch(TouchPhase::Moved, {150, 10});
  left->removeFromSuperview();  // still receives the rest of its touch
  app.sendTouch(TouchPhase::Moved, {160, 20});
  app.sendTouch(TouchPhase::Ended, {170, 30});
  EXPECT_FALSE(app.hasActiveTouch());
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "left:began@10,10");
  EXPECT_EQ(log[1], "left:moved@150,10");
  EXPECT_EQ(log[3].substr(0, 11), "left:ended@");

  // Moves and lifts without an active touch go nowhere; so does a touch outside every window.
  log.clear();
  app.sendTouch(TouchPhase::Moved, {150, 10});
  app.sendTouch(TouchPhase::Ended, {150, 10});
  app.sendTouch(TouchPhase::Began, {500, 500});
  EXPECT_FALSE(app.hasActiveTouch());
  app.sendTouch(TouchPhase::Ended, {500, 500});
  EXPECT_TRUE(log.empty());
}

// A window hidden under a held finger takes its views off the screen: the rest of that touch, a lift or a
// cancel included, reaches none of them, yet the finger is still held until it lifts, and keeps the window.
TEST_F(TouchDeliveryTest, ATouchWhoseWindowIsHiddenReachesNoViewAfterwards) {
  for (const TouchPhase last : {TouchPhase::Ended, TouchPhase::Cancelled}) {
    std::vector<std::string> log;
    auto window = shownWindow(makeRect(0, 0, 200, 200));
    window->addSubview(std::make_shared<RecordingView>("view", log, true, makeRect(0, 0, 200, 200)));
    std::weak_ptr<Window> weakWindow = window;

    auto& app = Application::sharedApplication();
    app.sendTouch(TouchPhase::Began, {10, 10});
    app.sendTouch(TouchPhase::Moved, {20, 20});
    window->setHidden(true);
    window.reset();
    app.sendTouch(TouchPhase::Moved, {30, 30});
    app.sendTouch(TouchPhase::Began, {40, 40});  // a second finger, as before
    EXPECT_TRUE(app.hasActiveTouch());
    EXPECT_FALSE(weakWindow.expired()) << "the held finger keeps its window";
    app.sendTouch(last, {50, 50});
    EXPECT_FALSE(app.hasActiveTouch());
    EXPECT_TRUE(weakWindow.expired());
    EXPECT_EQ(log, (std::vector<std::string>{"view:began@10,10", "view:moved@20,20"}));
  }
}

// A second finger while one is held reaches no view, wherever it lands; the held touch goes on and its lift
// (or a system cancel) is the held finger's own.
TEST_F(TouchDeliveryTest, ASecondFingerIsIgnoredWhileOneIsHeld) {
  std::vector<std::string> log;
  auto window = shownWindow(makeRect(0, 0, 200, 200));
  window->addSubview(std::make_shared<RecordingView>("a", log, true, makeRect(0, 0, 100, 200)));
  window->addSubview(std::make_shared<RecordingView>("b", log, true, makeRect(100, 0, 100, 200)));
  auto& app = Application::sharedApplication();
  for (TouchPhase last : {TouchPhase::Ended, TouchPhase::Cancelled}) {
    log.clear();
    app.sendTouch(TouchPhase::Began, {10, 10});
    app.sendTouch(TouchPhase::Began, {10, 30});   // same view
    app.sendTouch(TouchPhase::Began, {150, 30});  // another view
    app.sendTouch(TouchPhase::Moved, {20, 20});
    app.sendTouch(last, {30, 30});
    EXPECT_FALSE(app.hasActiveTouch());
    const std::string end = last == TouchPhase::Ended ? "a:ended@30,30" : "a:cancelled@30,30";
    EXPECT_EQ(log, (std::vector<std::string>{"a:began@10,10", "a:moved@20,20", end}));
  }
  // Once lifted, the next touch-down begins a new touch where it lands.
  log.clear();
  app.sendTouch(TouchPhase::Began, {150, 30});
  EXPECT_EQ(log, (std::vector<std::string>{"b:began@50,30"}));
}

// A handler that removes its own view and drops the whole overlay while its touch is still being delivered;
// AddressSanitizer checks that nothing is used after it is freed.
TEST_F(TouchDeliveryTest, HandlerMayTearDownItsOwnWindowDuringDelivery) {
  std::vector<std::string> log;
  struct Owner {
    std::shared_ptr<Window> window;
    std::shared_ptr<RecordingView> view;
  } owner;
  owner.window = shownWindow(makeRect(0, 0, 200, 200));
  owner.view = std::make_shared<RecordingView>("overlay", log, false, makeRect(0, 0, 200, 200));
  auto inner = std::make_shared<RecordingView>("inner", log, false, makeRect(0, 0, 100, 100));
  owner.window->addSubview(owner.view);
  owner.view->addSubview(inner);
  std::weak_ptr<Window> weakWindow = owner.window;
  std::weak_ptr<View> weakView = owner.view;
  std::weak_ptr<View> weakInner = inner;
  inner.reset();

  owner.view->onEnded = [&owner] {
    owner.view->removeFromSuperview();
    owner.view.reset();
    owner.window->setHidden(true);
    owner.window.reset();
  };
  auto& app = Application::sharedApplication();
  app.sendTouch(TouchPhase::Began, {10, 10});
  app.sendTouch(TouchPhase::Ended, {10, 10});

  EXPECT_EQ(log, (std::vector<std::string>{"inner:began@10,10", "overlay:began@10,10", "inner:ended@10,10",
                                           "overlay:ended@10,10"}));
  EXPECT_TRUE(weakWindow.expired());
  EXPECT_TRUE(weakView.expired());
  EXPECT_TRUE(weakInner.expired());
  EXPECT_TRUE(Window::allWindows().empty());
  EXPECT_FALSE(app.hasActiveTouch());
}

TEST_F(TouchDeliveryTest, ApplicationLaunchGoesToTheHostsHandler) {
  std::vector<std::pair<std::u16string, bool>> launches;
  auto& app = Application::sharedApplication();
  app.launchApplicationWithIdentifier(u"com.example.none", false);  // no handler: nothing happens
  app.setLaunchHandler(
      [&](const std::u16string& id, bool suspended) { launches.emplace_back(id, suspended); });
  app.launchApplicationWithIdentifier(u"com.example.mail", false);
  app.launchApplicationWithIdentifier(u"", true);
  EXPECT_EQ(launches,
            (std::vector<std::pair<std::u16string, bool>>{{u"com.example.mail", false}, {u"", true}}));
  app.setLaunchHandler(nullptr);
}
