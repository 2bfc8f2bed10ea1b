// What the toolkit gives a screen reader's host: each view's accessibility values, the focus handler, a
// reader's activate (the view's own, else a tap at its centre), and reduced motion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/MainQueue.h"
#include "platform/services/Application.h"
#include "platform/toolkit/Accessibility.h"
#include "platform/toolkit/Label.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Touch.h"
#include "platform/toolkit/View.h"
#include "platform/toolkit/Window.h"

using namespace ljp;

namespace {

// Notes where each touch phase lands, in the view's own space.
class TapRecorder : public View {
 public:
  // Hands the frame straight to View; the recorder is built with make_shared because the tests
  // need its concrete type to read the log.
  explicit TapRecorder(Rect frame) : View(frame) {}
  std::vector<std::string> log;
  // Chooses the path under test: true makes the view take the activation itself, false sends the
  // application on to its tap.
  bool handlesActivate{false};
  std::function<void()> onEnded;

  void touchesBegan(const TouchSet&, const Event& e) override { note("began", e); }
  // Logs before running the callback, because the callback may drop the last owners of the tree
  // this view sits in.
  void touchesEnded(const TouchSet&, const Event& e) override {
    note("ended", e);
    if (onEnded) onEnded();
  }
  bool accessibilityActivate() override {
    if (handlesActivate) log.push_back("activate");
    return handlesActivate;
  }

 private:
  // Converts the touch into this view's coordinates, so the entry doesn't depend on where the
  // ancestors sit. The casts cut fractions off towards zero, giving text such as "began@20,10".
  void note(const char* phase, const Event& e) {
    const Point p = e.anyTouch()->locationInView(this);
    log.push_back(std::string(phase) + "@" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
  }
};

class AccessibilityTest : public testing::Test {
 protected:
  void SetUp() override { Application::sharedApplication().resetForTesting(); }
  // The application, focus handler, motion setting and main queue are shared by the whole process,
  // so whatever a test leaves in them would leak into the next one.
  void TearDown() override {
    Application::sharedApplication().resetForTesting();
    Accessibility::setFocusHandler(nullptr);
    setReduceMotionEnabled(false);
    MainQueue::main().resetForTesting();
  }
};

}  // namespace

TEST_F(AccessibilityTest, ViewsAreContainersAndLabelsReadTheirTextUnlessLabelled) {
  auto plain = View::create();
  EXPECT_FALSE(plain->isAccessibilityElement());
  EXPECT_EQ(plain->accessibilityRole(), AccessibilityRole::None);
  EXPECT_EQ(plain->accessibilityLabel(), u"");
  EXPECT_FALSE(plain->isAccessibilitySelected());

  auto label = Label::create();
  label->setText(u"\u25BE");
  EXPECT_TRUE(label->isAccessibilityElement());
  EXPECT_EQ(label->accessibilityRole(), AccessibilityRole::StaticText);
  EXPECT_EQ(label->accessibilityLabel(), u"\u25BE");
  // An explicit label takes precedence over the text, which lets a glyph such as this triangle be
  // read as a word.
  label->setAccessibilityLabel(u"Close");
  label->setAccessibilityRole(AccessibilityRole::Button);
  EXPECT_EQ(label->accessibilityLabel(), u"Close");
  EXPECT_EQ(label->accessibilityRole(), AccessibilityRole::Button);
}

TEST_F(AccessibilityTest, FocusGoesToTheInstalledHandlerOnlyAndMayReplaceIt) {
  auto view = View::create();
  Accessibility::focusMoved(view);  // no handler: nothing happens
  std::vector<View*> told;
  // The handler uninstalls itself while it is running. The null focus doesn't reach it, the first
  // real one does, and the second finds no handler, so exactly one entry is expected.
  Accessibility::setFocusHandler([&](const std::shared_ptr<View>& element) {
    told.push_back(element.get());
    Accessibility::setFocusHandler(nullptr);
  });
  Accessibility::focusMoved(nullptr);
  Accessibility::focusMoved(view);
  Accessibility::focusMoved(view);
  EXPECT_EQ(told, std::vector<View*>{view.get()});
}

TEST_F(AccessibilityTest, ActivateTapsTheCentreUnlessTheViewHandlesItAndNeedsAShownWindow) {
  auto window = Window::create(makeRect(100, 50, 300, 300));
  window->setHidden(false);
  auto holder = View::create(makeRect(20, 20, 200, 200));
  auto target = std::make_shared<TapRecorder>(makeRect(10, 30, 40, 20));
  window->addSubview(holder);
  holder->addSubview(target);
  auto& app = Application::sharedApplication();

  // The target is 40 x 20, so its centre is {20, 10} in its own space. Through the holder that is
  // {20+10+20, 20+30+10} = {50, 60} in the window.
  EXPECT_TRUE(app.accessibilityActivate(target));
  EXPECT_EQ(target->log, (std::vector<std::string>{"began@20,10", "ended@20,10"}));

  target->log.clear();
  target->handlesActivate = true;
  // Still true, but the log holds no touch phases: a view that handles the activation gets no tap
  // as well.
  EXPECT_TRUE(app.accessibilityActivate(target));
  EXPECT_EQ(target->log, std::vector<std::string>{"activate"});

  target->handlesActivate = false;
  target->log.clear();
  // A finger held elsewhere keeps its touch: the tap is refused rather than lost.
  app.sendTouch(TouchPhase::Began, {105, 55});
  EXPECT_FALSE(app.accessibilityActivate(target));
  // Ends the held touch, so that the refusals below come from the hidden window, the detached view
  // and the null pointer.
  app.sendTouch(TouchPhase::Cancelled, {105, 55});
  window->setHidden(true);
  EXPECT_FALSE(app.accessibilityActivate(target));
  EXPECT_FALSE(app.accessibilityActivate(View::create()));
  EXPECT_FALSE(app.accessibilityActivate(nullptr));
  EXPECT_TRUE(target->log.empty());
}

TEST_F(AccessibilityTest, ActivateSurvivesATapThatTearsTheTreeDown) {
  auto window = Window::create(makeRect(0, 0, 100, 100));
  window->setHidden(false);
  auto target = std::make_shared<TapRecorder>(makeRect(0, 0, 50, 50));
  window->addSubview(target);
  std::weak_ptr<TapRecorder> watched = target;
  // Hiding has to come before the reset, since the pointer is empty afterwards. This runs inside
  // the tap's ended phase, while the application is still delivering it.
  target->onEnded = [&] { window->setHidden(true), window.reset(); };
  // The exchange gives up the test's own reference, leaving the window's tree and the argument as
  // owners. Once the statement ends the view must be gone, which shows that nothing kept it.
  EXPECT_TRUE(Application::sharedApplication().accessibilityActivate(std::exchange(target, nullptr)));
  EXPECT_TRUE(watched.expired());
}

TEST_F(AccessibilityTest, ReducedMotionCompletesAnimationsAtOnce) {
  auto& queue = MainQueue::main();
  auto view = View::create();
  view->setAlpha(0);
  // With reduced motion the shown alpha reaches 1 as soon as the call returns, and -1 from the
  // queue means no animation step is waiting.
  setReduceMotionEnabled(true);
  View::animateWithDuration(0.4, [&] { view->setAlpha(1.0); });
  EXPECT_EQ(view->presentationAlpha(), 1.0);
  EXPECT_EQ(queue.nextDueTime(), -1);

  setReduceMotionEnabled(false);
  // Puts the start value back outside an animation. The same call then leaves the shown alpha at
  // 0, because the animation has yet to advance.
  view->setAlpha(0);
  View::animateWithDuration(0.4, [&] { view->setAlpha(1.0); });
  EXPECT_EQ(view->presentationAlpha(), 0.0);
}
