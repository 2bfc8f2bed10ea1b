// What a screen reader finds in the shown overlay: each part's label, role and whether it is one element,
// the elements it is told of as the keys and the finger move, and a reader's activate doing what a tap does.
#include "LauncherHarness.h"
#include "platform/toolkit/Accessibility.h"

namespace {

using lj::test::LauncherHarness;
using Role = ljp::AccessibilityRole;

// Labels are UTF-16; as UTF-8 they compare with plain literals and read well in failure messages.
std::string text(const std::u16string& s) {
  return ljp::utf8FromUtf16(s);
}

// Shows the overlay over a small catalogue: three names under F and one under G, for the plural
// and singular labels, with Cherry as a favourite and Gull as a recent. Every element the toolkit
// reports as focused is added to focused by its label, so tests can compare the whole sequence.
class AccessibilityTest : public LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    for (auto [id, name] : {std::pair{u"com.example.fern", u"Fern"},
                            {u"com.example.fig", u"Fig"},
                            {u"com.example.flute", u"Flute"},
                            {u"com.example.gull", u"Gull"},
                            {u"com.example.cherry", u"Cherry"}}) {
      catalogue->add(id, name);
    }
    // Set before the overlay is shown, so nothing told while it opens is missed.
    ljp::Accessibility::setFocusHandler([this](const std::shared_ptr<ljp::View>& element) {
      focused.push_back(text(element->accessibilityLabel()));
    });
    // Written before startUp(), so the launcher starts with the favourite and the recent in place.
    writePrefsWithPython("{'LJFavourite-com.example.cherry': True, 'LJRecents': ['com.example.gull']}");
    startUp();
    activate();
    ASSERT_NE(view(), nullptr);
  }
  // The handler captures this fixture, so it must not outlive it.
  void TearDown() override { ljp::Accessibility::setFocusHandler(nullptr); }

  // Fails the test and returns null when the strip has no such letter; callers that go on to use
  // the result would dereference null.
  std::shared_ptr<LJPanel> letter(const std::u16string& title) {
    for (const auto& entry : view()->alphabetPanel()->labels())
      if (entry->text() == title) return entry;
    ADD_FAILURE() << "no letter " << text(title);
    return nullptr;
  }
  static bool press(ljp::Key k, std::u16string characters = {}) {
    return ljp::Application::sharedApplication().sendKeyPress(ljp::KeyPress{k, std::move(characters)});
  }

  std::vector<std::string> focused;
};

TEST_F(AccessibilityTest, EachPartReadsAsItsLabelAndRole) {
  // Typing the letter opens its list, which the rows for the sublist need.
  press(ljp::Key::Character, u"f");
  auto v = view();
  struct Case {
    const char* part;
    std::shared_ptr<ljp::View> view;
    const char* label;
    Role role;
    // True for the parts read as one whole. The window and the lists are false, as they hold
    // elements of their own, and so is the cursor, which has no label or role.
    bool element;
  };
  const Case cases[] = {
      {"window", controller()->ljw(), "Letterjump", Role::Window, false},
      {"strip", v->alphabetPanel(), "Letters", Role::List, false},
      {"letter of three", letter(u"F"), "F, 3 applications", Role::ListItem, true},
      {"letter of one", letter(u"G"), "G, 1 application", Role::ListItem, true},
      {"open list", v->alphabetPanelSublist(), "F", Role::List, false},
      {"its title", v->alphabetPanelSublist()->titleLabel(), "F", Role::Heading, true},
      {"application", v->alphabetPanelSublist()->labels().at(1), "Fig", Role::ListItem, true},
      {"favourites", v->favouritesPanel(), "Favourites", Role::List, false},
      {"a favourite", v->favouritesPanel()->labels().at(0), "Cherry", Role::ListItem, true},
      {"recents", v->recentPanel(), "Recent", Role::List, false},
      {"close", v->closeButton(), "Close", Role::Button, true},
      {"cursor", v->cursor(), "", Role::None, false},
  };
  for (const auto& c : cases) {
    // A null part ends the test here, before the checks below dereference it.
    ASSERT_TRUE(c.view) << c.part;
    EXPECT_EQ(text(c.view->accessibilityLabel()), c.label) << c.part;
    EXPECT_EQ(c.view->accessibilityRole(), c.role) << c.part;
    EXPECT_EQ(c.view->isAccessibilityElement(), c.element) << c.part;
  }
}

TEST_F(AccessibilityTest, LetterLabelsSayHowManyApplications) {
  // Only 1 takes the singular, 0 is written as "no", and 10000 gets no thousands separator.
  const std::pair<std::size_t, const char*> cases[] = {{0, "Q, no applications"},
                                                       {1, "Q, 1 application"},
                                                       {2, "Q, 2 applications"},
                                                       {10000, "Q, 10000 applications"}};
  for (const auto& [count, expected] : cases)
    EXPECT_EQ(text(LJPanel::letterAccessibilityLabel(u"Q", count)), expected);
}

TEST_F(AccessibilityTest, TheKeysTellTheLetterThenEachApplicationReachedAndWhichIsSelected) {
  ASSERT_TRUE(press(ljp::Key::Character, u"f"));
  ASSERT_TRUE(press(ljp::Key::Down));
  ASSERT_TRUE(press(ljp::Key::Down));
  // Typing highlights the open list's first application; each Down the next.
  EXPECT_EQ(focused, (std::vector<std::string>{"F, 3 applications", "Fern", "Fig", "Flute"}));
  // Typing selected entry 0 and two Downs moved on to entry 2, so entry 1 must have lost its
  // selection. The letter stays selected while the selection moves within its list.
  const auto& entries = view()->alphabetPanelSublist()->labels();
  EXPECT_FALSE(entries.at(1)->isAccessibilitySelected());
  EXPECT_TRUE(entries.at(2)->isAccessibilitySelected());
  EXPECT_TRUE(letter(u"F")->isAccessibilitySelected());
}

TEST_F(AccessibilityTest, TheFingerTellsTheLetterUnderItThenTheApplication) {
  auto& app = ljp::Application::sharedApplication();
  auto v = view();
  auto g = letter(u"G");
  // A point 5 units in from the label's corner, converted to the coordinates that touches are sent
  // in.
  app.sendTouch(ljp::TouchPhase::Began, g->convertPointToView({5, 5}, nullptr));
  // Can be looked up only now, since the touch on G is what opens the list with Gull in it.
  auto gull = v->alphabetPanelSublist()->labels().at(0);
  app.sendTouch(ljp::TouchPhase::Moved, gull->convertPointToView({5, 5}, nullptr));
  // Cancelled, not ended: a lift over Gull would launch it.
  app.sendTouch(ljp::TouchPhase::Cancelled, gull->convertPointToView({5, 5}, nullptr));
  // Only the first and last are fixed, so other reports may come between; the size check also
  // keeps front() and back() from reading an empty vector.
  ASSERT_GE(focused.size(), 2u);
  EXPECT_EQ(focused.front(), "G, 1 application");
  EXPECT_EQ(focused.back(), "Gull");
}

TEST_F(AccessibilityTest, ActivateOnAnApplicationLaunchesItAndOnCloseCloses) {
  press(ljp::Key::Character, u"f");
  auto flute = view()->alphabetPanelSublist()->labels().at(2);
  ASSERT_TRUE(ljp::Application::sharedApplication().accessibilityActivate(flute));
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.flute"});
  EXPECT_EQ(view(), nullptr) << "the overlay goes as after a lift";

  // The launch took the overlay away, so it has to be shown again before its close button can be
  // used.
  activate();
  ASSERT_TRUE(ljp::Application::sharedApplication().accessibilityActivate(view()->closeButton()));
  EXPECT_EQ(view(), nullptr);
  // Still the one launch from above: closing starts nothing.
  EXPECT_EQ(launches.size(), 1u);
}

}  // namespace
