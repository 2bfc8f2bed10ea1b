// needAppUpdate while the overlay is shown and a finger holds it: the old window must not stay on screen
// under the rebuilt one.
#include "LauncherHarness.h"

namespace {

class AppUpdateWhileHeldTest : public lj::test::LauncherHarness {
 protected:
  static std::size_t shownWindowCount() {
    std::size_t shown = 0;
    for (auto& w : ljp::Window::allWindows())
      if (!w->isHidden()) ++shown;
    return shown;
  }
};

TEST_F(AppUpdateWhileHeldTest, TheOldWindowIsHiddenAndTheNextActivationShowsOnlyTheNewOne) {
  catalogue->add(u"com.example.alpha", u"Alpha");
  startUp();
  activate();
  auto& application = ljp::Application::sharedApplication();
  application.sendTouch(ljp::TouchPhase::Began, {187, 333});
  ASSERT_TRUE(application.hasActiveTouch());
  std::weak_ptr<ljp::Window> oldWindow = controller()->ljw();

  controller()->needAppUpdate();
  ASSERT_FALSE(oldWindow.expired()) << "the held touch keeps the old window, as a finger does";
  EXPECT_TRUE(oldWindow.lock()->isHidden());
  EXPECT_EQ(shownWindowCount(), 0u);
  EXPECT_FALSE(deactivate()) << "nothing is shown, so the event is not handled";

  activate();
  EXPECT_EQ(shownWindowCount(), 1u);
  EXPECT_TRUE(deactivate());
  EXPECT_EQ(shownWindowCount(), 0u);

  // The held finger lifts on the hidden window it began in: that launches nothing.
  application.sendTouch(ljp::TouchPhase::Ended, {187, 333});
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(shownWindowCount(), 0u);
}

}  // namespace
