// Start-up, activation, placement for the interface orientation, and teardown.
#include <cmath>

#include "LauncherHarness.h"

namespace {

using lj::test::LauncherHarness;

// Hidden windows are left out, so a window that exists but is not on screen does not count. The
// tests that rebuild the overlay rely on this difference.
std::vector<std::shared_ptr<ljp::Window>> shownWindows() {
  std::vector<std::shared_ptr<ljp::Window>> shown;
  for (auto& w : ljp::Window::allWindows())
    if (!w->isHidden()) shown.push_back(w);
  return shown;
}

class ActivationTest : public LauncherHarness {};

TEST_F(ActivationTest, StartUpCreatesTheControllerAndRegistersItsListener) {
  EXPECT_EQ(controller(), nullptr);
  startUp();
  ASSERT_NE(controller(), nullptr);
  EXPECT_EQ(ljp::Activator::sharedInstance().listenerForName("com.quenbrook.letterjump"), controller());
  EXPECT_EQ(logs, std::vector<std::string>{"init letterjump"});
}

// The second trigger is logged like the first, yet the window and view must be the same objects,
// so an overlay already on screen is reused and not rebuilt.
TEST_F(ActivationTest, SecondActivationChangesNothingAndDeactivationReportsHandledOnce) {
  startUp();
  activate();
  auto window = controller()->ljw();
  auto view = controller()->ljv();
  activate();
  EXPECT_EQ(controller()->ljw(), window);
  EXPECT_EQ(controller()->ljv(), view);
  EXPECT_EQ(logs,
            (std::vector<std::string>{"init letterjump", "activator letterjump", "activator letterjump"}));

  ASSERT_EQ(ljp::Window::allWindows().size(), 1u);
  EXPECT_STREQ(window->className(), "LJWindow");
  EXPECT_EQ(window->windowLevel(), 60001000.0);
  EXPECT_FALSE(window->isHidden());
  EXPECT_EQ(window->rootViewController(), controller());
  EXPECT_EQ(controller()->view(), view);
  EXPECT_EQ(view->superview(), window);
  EXPECT_TRUE(controller()->needsToFill());

  // The first event finds a shown window and reports it handled. The second finds nothing left to
  // close and returns false.
  EXPECT_TRUE(deactivate());
  EXPECT_FALSE(deactivate());
  EXPECT_EQ(controller()->ljw(), nullptr);
  EXPECT_EQ(controller()->ljv(), nullptr);
  EXPECT_EQ(logs.back(), "Deactivate");
  // The test's own pointers still hold the window and the view here. They must be dropped first,
  // or the window list could not become empty whatever the teardown did.
  window.reset();
  view.reset();
  EXPECT_TRUE(ljp::Window::allWindows().empty()) << "nothing of the overlay survives its teardown";
}

// Calling deactivate() on the controller logs even when there is no overlay, whereas the
// deactivation event tells the two states apart through its return value.
TEST_F(ActivationTest, DeactivateWithNothingBuiltOnlyLogs) {
  startUp();
  controller()->deactivate();
  EXPECT_EQ(logs, (std::vector<std::string>{"init letterjump", "Deactivate"}));
  EXPECT_FALSE(deactivate());
}

TEST_F(ActivationTest, EachActivationBuildsANewOverlay) {
  startUp();
  activate();
  // A weak pointer lets the test see the old view die without keeping it alive. Comparing raw
  // addresses would prove little, since a new view may be allocated where the old one was.
  std::weak_ptr<LJView> first = controller()->ljv();
  controller()->deactivate();
  activate();
  EXPECT_TRUE(first.expired());
  EXPECT_NE(controller()->ljv(), nullptr);
}

TEST_F(ActivationTest, OpenAppAsksForTheLaunchThenTearsDown) {
  startUp();
  activate();
  // Sampled inside the launch handler, which is the only moment that shows the order: if the
  // teardown came before the launch request, ljw() would already be null and this would stay
  // false.
  bool shownAtLaunch = false;
  ljp::Application::sharedApplication().setLaunchHandler([&](const std::u16string& id, bool suspended) {
    shownAtLaunch = controller()->ljw() != nullptr;
    launches.push_back(ljp::utf8FromUtf16(id));
    EXPECT_FALSE(suspended);
  });
  controller()->openApp(u"com.example.mail");
  EXPECT_TRUE(shownAtLaunch);
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.mail"});
  EXPECT_EQ(controller()->ljw(), nullptr);
  // The overlay is already gone at this point, so this call also shows that a launch request does
  // not depend on one being open.
  controller()->openApp(u"");  // an empty identifier is still asked for
  EXPECT_EQ(launches.size(), 2u);
}

TEST_F(ActivationTest, RotationQueriesAreAnsweredForPortraitOnly) {
  startUp();
  EXPECT_EQ(controller()->supportedInterfaceOrientations(), 2);
  EXPECT_FALSE(controller()->shouldAutorotate());
}

TEST_F(ActivationTest, WithoutAMainScreenTheWindowIsEmpty) {
  // The screen is removed before the activation that builds the window. The window must still be
  // created, only with a zero frame.
  ljp::Screen::configureMainScreen(std::nullopt);
  startUp();
  activate();
  ASSERT_NE(controller()->ljw(), nullptr);
  EXPECT_EQ(controller()->ljw()->frame(), ljp::kZeroRect);
}

// One row of the placement table: the device state to set up, then the geometry expected of the
// view.
struct Placement {
  const char* name;
  const char16_t* version;
  // Without a value the idiom is unknown. The row that uses this expects the same placement as the
  // row with idiom 0 and the same orientation.
  std::optional<long> idiom;
  long orientation;
  // False replaces both host classes with null before start-up.
  bool hostClasses;
  // Expected view: bounds size, centre and rotation angle.
  double width, height, cx, cy, angle;
};

// GoogleTest finds this overload by argument lookup and prints the row's name in failure messages
// in place of the raw bytes of the struct.
void PrintTo(const Placement& p, std::ostream* os) {
  *os << p.name;
}

class PlacementTest : public ActivationTest, public ::testing::WithParamInterface<Placement> {};

// A quarter turn is expected in one of two forms. Phone rows on 10.3 swap the size, 667 x 375
// about (187.5, 333.5), which once turned covers a 375 x 667 window. The rows on 11.0 keep 375 x
// 667 and swap the centre to (333.5, 187.5), which once turned covers 667 x 375. The tablet rows
// go the first way on 8.4 and the second on 10.3.
TEST_P(PlacementTest, ViewIsSizedCentredAndTurned) {
  const Placement& c = GetParam();
  // The version, idiom, orientation and host classes are set before startUp(), so whichever later
  // step reads them sees this row's values.
  ljp::Device::currentDevice().setSystemVersion(c.version);
  ljp::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
  host->agent->orientation = c.orientation;
  if (!c.hostClasses) {
    // Without the host classes the orientation held by the agent has no effect: the rows with
    // orientations 3 and 4 then expect the upright portrait placement.
    ljp::Runtime::registerClass("SpringBoard", nullptr);
    ljp::Runtime::registerClass("SBUserAgent", nullptr);
  }
  startUp();
  activate();
  auto v = view();
  ASSERT_NE(v, nullptr);
  EXPECT_DOUBLE_EQ(v->bounds().width(), c.width);
  EXPECT_DOUBLE_EQ(v->bounds().height(), c.height);
  EXPECT_DOUBLE_EQ(v->center().x, c.cx);
  EXPECT_DOUBLE_EQ(v->center().y, c.cy);
  // The transforms are compared for equality, so an upright row is checked against the identity
  // itself.
  const auto expected =
      c.angle == 0 ? ljp::AffineTransform::identity() : ljp::AffineTransform::rotation(c.angle);
  EXPECT_EQ(v->transform(), expected);
  // The layout saw the final size: the strip runs the whole height of the view.
  EXPECT_DOUBLE_EQ(v->alphabetPanel()->frame().height(), c.height);
  EXPECT_EQ(controller()->ljw()->windowLevel(), 60001000.0);
}

// Used by the table for the turns: orientation 2 expects a half turn, 3 a positive quarter turn
// and 4 a negative one.
constexpr double kPi = M_PI;
// A 375 x 667 screen: window bounds (0, 0, 375, 667), centre (187.5, 333.5).
INSTANTIATE_TEST_SUITE_P(
    Activation, PlacementTest,
    ::testing::Values(
        Placement{"Portrait", u"12.4", 0, 1, true, 375, 667, 187.5, 333.5, 0},
        Placement{"OrientationZero", u"12.4", 0, 0, true, 375, 667, 187.5, 333.5, 0},
        Placement{"OrientationFive", u"12.4", 0, 5, true, 375, 667, 187.5, 333.5, 0},
        Placement{"UpsideDown", u"10.3", 0, 2, true, 375, 667, 187.5, 333.5, kPi},
        Placement{"UpsideDownOn11", u"11.0", 0, 2, true, 375, 667, 187.5, 333.5, kPi},
        Placement{"LandscapeRightPhone10_3", u"10.3", 0, 3, true, 667, 375, 187.5, 333.5, kPi / 2},
        Placement{"LandscapeRightTablet10_3", u"10.3", 1, 3, true, 375, 667, 333.5, 187.5, kPi / 2},
        Placement{"LandscapeRightNoIdiom10_3", u"10.3.1", std::nullopt, 3, true, 667, 375, 187.5, 333.5,
                  kPi / 2},
        Placement{"LandscapeLeftTablet8_4", u"8.4", 1, 4, true, 667, 375, 187.5, 333.5, -kPi / 2},
        Placement{"LandscapeLeftPhone11", u"11.0", 0, 4, true, 375, 667, 333.5, 187.5, -kPi / 2},
        Placement{"LandscapeRightTablet11", u"11.0", 1, 3, true, 375, 667, 333.5, 187.5, kPi / 2},
        Placement{"NoHostClassesReadsPortrait", u"10.3", 0, 3, false, 375, 667, 187.5, 333.5, 0},
        Placement{"NoHostClassesOn11", u"12.4", 0, 4, false, 375, 667, 187.5, 333.5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// An update with no overlay must not build one, not even a hidden one, so the list of windows is
// checked as well as the controller's pointer.
TEST_F(ActivationTest, NeedAppUpdateWithNothingBuiltDoesNothing) {
  startUp();
  controller()->needAppUpdate();
  EXPECT_EQ(controller()->ljw(), nullptr);
  EXPECT_TRUE(ljp::Window::allWindows().empty());
}

// An update replaces the shown overlay with a hidden one. The next trigger has to reveal that
// window, although ljw() is already set by then.
TEST_F(ActivationTest, NeedAppUpdateRebuildsHiddenAndTheNextTriggerShowsIt) {
  startUp();
  activate();
  // The window is watched weakly because its death is checked below. The view is held strongly so
  // that its flag can still be read after the controller has let go of it.
  std::weak_ptr<ljp::Window> oldWindow = controller()->ljw();
  auto oldView = controller()->ljv();
  controller()->needAppUpdate();
  EXPECT_TRUE(oldView->needsToReAddAllApps());
  oldView.reset();
  EXPECT_TRUE(oldWindow.expired()) << "the old window is gone from the screen";
  ASSERT_NE(controller()->ljw(), nullptr);
  EXPECT_TRUE(controller()->ljw()->isHidden());
  EXPECT_TRUE(shownWindows().empty());

  // A deactivation event finds a hidden window: not handled.
  EXPECT_FALSE(deactivate());
  // The rebuilt overlay opens at the next trigger instead of being stuck hidden.
  activate();
  // An assertion and not an expectation, because the next line reads element 0.
  ASSERT_EQ(shownWindows().size(), 1u);
  EXPECT_EQ(shownWindows()[0], controller()->ljw());
  EXPECT_EQ(controller()->ljw()->windowLevel(), 60001000.0);
  EXPECT_EQ(view()->bounds().size, (ljp::Size{375, 667}));
  EXPECT_TRUE(deactivate());
}

}  // namespace

namespace {

TEST_F(ActivationTest, TheOverlayFadesInOnlyWhenTheSettingsAsk) {
  startUp();
  activate();
  EXPECT_EQ(view()->alpha(), 1.0);
  EXPECT_EQ(view()->presentationAlpha(), 1.0);
  controller()->deactivate();

  // Written while the overlay is closed, so the next activation is the one that picks it up.
  writePrefsWithPython("{'useAnimation': True}");
  activate();
  auto v = view();
  EXPECT_EQ(v->alpha(), 1.0) << "the target is set at once";
  // alpha() is the value being animated to and presentationAlpha() the one on screen, so they
  // differ until the fade ends.
  EXPECT_EQ(v->presentationAlpha(), 0.0);
  // Half of the 0.35 s that the two waits add up to. The fade must be strictly between its ends
  // here and complete after the second wait.
  wait(0.175);
  EXPECT_GT(v->presentationAlpha(), 0.0);
  EXPECT_LT(v->presentationAlpha(), 1.0);
  wait(0.175);
  EXPECT_EQ(v->presentationAlpha(), 1.0);
}

}  // namespace
