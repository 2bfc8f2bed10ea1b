// The launcher view's gesture: cursor, side switching, dimming and freezing, release to launch, collapse and
// close. Touches go through the toolkit's delivery, as a finger's would.
#include <fstream>
#include <iterator>

#include "LauncherHarness.h"

namespace {

using lj::test::LauncherHarness;

// Fills the catalogue, then leaves each test to call show with its own preferences. The helpers
// turn list entries into touch points, so tests aim at what is laid out and not at fixed
// coordinates.
class GestureTest : public LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    // The first element names std::pair and so fixes the list's element type for the bare braces
    // after it. Two names begin with A, which gives that letter two sublist entries, while B and C
    // have one each.
    for (auto [id, name] : {std::pair{u"com.example.apple", u"Apple"},
                            {u"com.example.avocado", u"Avocado"},
                            {u"com.example.banana", u"Banana"},
                            {u"com.example.cherry", u"Cherry"}}) {
      catalogue->add(id, name);
    }
  }
  // The preferences are written before start-up and activation so that both can see them. The text
  // is a Python dict literal, hence single quotes and True. A failed ASSERT here leaves show but
  // not the calling test.
  void show(const std::string& prefs = "{}") {
    writePrefsWithPython(prefs);
    startUp();
    activate();
    ASSERT_NE(view(), nullptr);
  }
  void touch(ljp::TouchPhase phase, ljp::Point p) {
    ljp::Application::sharedApplication().sendTouch(phase, p);
  }
  // A tap has no Moved phase, so whatever it selects must come from Began or Ended at that one
  // point.
  void tap(ljp::Point p) {
    touch(ljp::TouchPhase::Began, p);
    touch(ljp::TouchPhase::Ended, p);
  }
  // The centre of a list's entry in the view's (here also the screen's) space.
  static ljp::Point centreOf(const std::shared_ptr<LJList>& list, std::size_t index) {
    // An entry's centre is in its list's coordinates, so it is converted to those of the list's
    // superview. The at() call throws on a bad index instead of reading past the end.
    return list->convertPointToView(list->labels().at(index)->center(), list->superview().get());
  }
  // Gives null when no entry has the title. Callers pass the result straight to centreOf, which
  // dereferences it, so the letter has to exist in the catalogue.
  static std::shared_ptr<LJPanel> letter(const std::shared_ptr<LJList>& strip, const std::u16string& title) {
    for (auto& e : strip->labels())
      if (e->text() == title) return e;
    return nullptr;
  }
  static ljp::Point centreOf(const std::shared_ptr<LJList>& list, const std::shared_ptr<LJPanel>& entry) {
    return list->convertPointToView(entry->center(), list->superview().get());
  }
  // True when all signs of expansion hold together: sublist shown, both content panels dimmed and
  // both frozen. The alphas are compared exactly with 0.1, so a half-finished fade counts as not
  // expanded. A false result does not tell which sign is missing.
  bool expanded() {
    auto v = view();
    return !v->alphabetPanelSublist()->isHidden() && v->recentPanel()->alpha() == 0.1 &&
           v->favouritesPanel()->alpha() == 0.1 && v->recentPanel()->isFrozen() &&
           v->favouritesPanel()->isFrozen();
  }
};

TEST_F(GestureTest, TouchingALetterExpandsAndATapOnAnApplicationLaunchesIt) {
  show();
  // This pointer keeps the view alive after the launch closes the overlay, so the recents panel
  // can still be examined at the end.
  auto v = view();
  auto strip = v->alphabetPanel();
  auto a = letter(strip, u"A");
  touch(ljp::TouchPhase::Began, centreOf(strip, a));
  EXPECT_TRUE(expanded());
  EXPECT_EQ(strip->currentlyTouchedPanel(), a);
  EXPECT_EQ(v->cursor()->center(), centreOf(strip, a));
  touch(ljp::TouchPhase::Ended, centreOf(strip, a));
  EXPECT_TRUE(expanded()) << "a lift on a letter keeps the overlay expanded";
  EXPECT_TRUE(launches.empty());

  // A second touch goes straight to the sublist.
  auto sublist = v->alphabetPanelSublist();
  // Apple and Avocado are listed under A in that order, so index 1 below is Avocado.
  ASSERT_EQ(sublist->labels().size(), 2u);
  tap(centreOf(sublist, 1));
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.avocado"});
  EXPECT_EQ(controller()->ljw(), nullptr) << "the launch closes the overlay";
  EXPECT_EQ(sublist->recents().size(), 1u);
  EXPECT_EQ(v->recentPanel()->labels().size(), 1u)
      << "the recents panel is re-listed from the sublist's recents";
}

TEST_F(GestureTest, TapOnAFavouriteLaunchesIt) {
  show("{'LJFavourite-com.example.cherry': True}");
  auto favourites = view()->favouritesPanel();
  ASSERT_EQ(favourites->labels().size(), 1u);
  tap(centreOf(favourites, 0));
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.cherry"});
}

TEST_F(GestureTest, AReleaseOverAFrozenPanelCountsAsOnNothing) {
  show("{'LJFavourite-com.example.cherry': True}");
  auto v = view();
  auto favourites = v->favouritesPanel();
  // Beginning on the strip expands the overlay and freezes the content panels. The finger then
  // moves onto a favourite that a direct tap would launch, as the previous test shows.
  touch(ljp::TouchPhase::Began, centreOf(v->alphabetPanel(), 0));
  touch(ljp::TouchPhase::Moved, centreOf(favourites, 0));
  EXPECT_EQ(favourites->currentlyTouchedPanel(), nullptr) << "frozen panels highlight nothing";
  touch(ljp::TouchPhase::Ended, centreOf(favourites, 0));
  EXPECT_TRUE(launches.empty());
  EXPECT_FALSE(expanded());
  EXPECT_TRUE(v->alphabetPanelSublist()->isHidden());
  EXPECT_NE(controller()->ljw(), nullptr) << "follow mode collapses and stays open";
}

// Preferences for one round and whether the overlay should still be open after a release on
// nothing.
struct EmptyRelease {
  const char* prefs;
  bool staysOpen;
};

TEST_F(GestureTest, AReleaseOnNothingCollapsesAndClosesInTheFixedSideModes) {
  for (auto c : {EmptyRelease{"{}", true}, EmptyRelease{"{'sideMode': 5}", true},
                 EmptyRelease{"{'sideMode': 1}", false}, EmptyRelease{"{'sideMode': 2}", false}}) {
    writePrefsWithPython(c.prefs);
    // Start-up happens in the first round alone. Later rounds rewrite the preferences and activate
    // again, so new settings have to take effect without a restart.
    if (!controller()) startUp();
    activate();
    // (200, 334) is the gap between the two content panels.
    tap({200, 334});
    EXPECT_EQ(controller()->ljw() != nullptr, c.staysOpen) << c.prefs;
    // Ends the round with the overlay closed, also where it stayed open, so that the next
    // activation starts afresh.
    controller()->deactivate();
  }
}

TEST_F(GestureTest, EdgeBandsAreStrictAndSwitchingSelectsNothing) {
  show();
  auto v = view();
  // Both limits are excluded from the bands. At a width of 375, x = 325 keeps the left layout and
  // 325.5 switches it; on the way back 50 keeps the right layout and 49 switches.
  const double w = v->bounds().width();
  touch(ljp::TouchPhase::Began, {w - 50, 200});
  EXPECT_TRUE(v->isLayoutLeft()) << "exactly W - 50 does not switch";
  touch(ljp::TouchPhase::Moved, {w - 49.5, 60});
  EXPECT_FALSE(v->isLayoutLeft());
  EXPECT_EQ(v->alphabetPanel()->frame().x(), w - 50);
  EXPECT_EQ(v->alphabetPanel()->currentlyTouchedPanel(), nullptr) << "a switching move selects nothing";
  // The same point is sent twice on purpose. The first move is used up by the switch, and the
  // second finds the strip already under the finger.
  touch(ljp::TouchPhase::Moved, {w - 49.5, 60});
  EXPECT_NE(v->alphabetPanel()->currentlyTouchedPanel(), nullptr) << "the next move reaches the strip";
  touch(ljp::TouchPhase::Moved, {50, 200});
  EXPECT_FALSE(v->isLayoutLeft()) << "exactly 50 does not switch";
  touch(ljp::TouchPhase::Moved, {49, 200});
  EXPECT_TRUE(v->isLayoutLeft());
  touch(ljp::TouchPhase::Cancelled, {49, 200});
}

TEST_F(GestureTest, FixedSideModesOnlyRelayOutAtTheFarEdge) {
  show("{'sideMode': 1}");
  auto v = view();
  EXPECT_FALSE(v->isLayoutLeft());
  // x = 10 lies within the left band, which would switch sides in follow mode. With side mode 1
  // the strip must stay at the right edge.
  touch(ljp::TouchPhase::Began, {10, 100});
  EXPECT_FALSE(v->isLayoutLeft());
  EXPECT_EQ(v->alphabetPanel()->frame().x(), v->bounds().width() - 50);
  EXPECT_FALSE(expanded());
}

TEST_F(GestureTest, TheCloseButtonComesFirst) {
  show("{'showClose': True}");
  auto v = view();
  // The centre is copied before the touch, since the release closes the overlay.
  const auto close = v->closeButton()->center();
  touch(ljp::TouchPhase::Began, close);
  EXPECT_TRUE(v->isLayoutLeft()) << "the close button sits in the band but does not switch sides";
  touch(ljp::TouchPhase::Ended, close);
  EXPECT_EQ(controller()->ljw(), nullptr);
}

TEST_F(GestureTest, CollapseKeepsPanelsHiddenBySetting) {
  // With this key stored as False the favourites panel is expected to be hidden, so it serves as
  // the panel that collapse must not bring back.
  show("{'favouritesHidden': False}");
  auto v = view();
  // Calls the handler directly with a null touch. That is still enough to expand, which gives
  // collapse something to undo.
  v->touchesMovedAtPoint(centreOf(v->alphabetPanel(), 0), nullptr);
  v->collapse();
  EXPECT_TRUE(v->favouritesPanel()->isHidden());
  EXPECT_FALSE(v->recentPanel()->isHidden());
  EXPECT_EQ(v->recentPanel()->alpha(), 1.0);
  EXPECT_FALSE(v->recentPanel()->isFrozen());
  EXPECT_TRUE(v->alphabetPanelSublist()->isHidden());
}

TEST_F(GestureTest, WithoutATouchListsAreToldTheOrigin) {
  show();
  auto v = view();
  // The strip's first letter entry starts below the padding: a move told (0, 0) touches no entry.
  v->touchesMovedAtPoint(centreOf(v->alphabetPanel(), 1), nullptr);
  EXPECT_EQ(v->alphabetPanel()->currentlyTouchedPanel(), nullptr);
  EXPECT_TRUE(expanded());
}

TEST_F(GestureTest, ALaunchingReleaseOutlivesTheOverlayItTearsDown) {
  show();
  auto strip = view()->alphabetPanel();
  touch(ljp::TouchPhase::Began, centreOf(strip, letter(strip, u"B")));
  // Held weakly, so the test does not keep the view alive itself. The point is worked out while
  // the list handles exist, and these are then dropped before the release.
  std::weak_ptr<LJView> weakView = view();
  auto sublist = view()->alphabetPanelSublist();
  const auto target = centreOf(sublist, 0);
  sublist.reset();
  strip.reset();
  touch(ljp::TouchPhase::Moved, target);
  touch(ljp::TouchPhase::Ended, target);
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.banana"});
  EXPECT_TRUE(weakView.expired()) << "the torn-down view is released once the delivery returns";
}

TEST_F(GestureTest, ALaunchGoesAheadWhenTheStoreCannotBeWritten) {
  show("{'sideMode': 0}");
  std::ifstream before(prefsPath, std::ios::binary);
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration. The whole file is read, so the comparison at the end covers each byte.
  const std::string original((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  // Injected after start-up and before the gesture, so that the write made by the launch is the
  // one that meets it.
  ljp::PropertyListFile::injectWriteFailureForTesting("rename");
  auto strip = view()->alphabetPanel();
  touch(ljp::TouchPhase::Began, centreOf(strip, letter(strip, u"C")));
  const auto cherry = centreOf(view()->alphabetPanelSublist(), 0);
  touch(ljp::TouchPhase::Moved, cherry);
  touch(ljp::TouchPhase::Ended, cherry);
  ljp::PropertyListFile::injectWriteFailureForTesting("");
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.cherry"});
  std::ifstream after(prefsPath, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), original);
}

}  // namespace
