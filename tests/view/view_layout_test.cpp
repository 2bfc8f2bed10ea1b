// The layout engine: content panel sizes by which panels are hidden, the two side layouts, and the setters.
#include <optional>
#include <ostream>
#include <string>

#include "list/LJList.h"
#include "view_test_support.h"

namespace lj::test {
namespace {

// The panel that a table row hides. Hiding both at once follows a different rule and has a test of
// its own.
enum class Hidden { None, Favourites, Recents };

// One worked layout: the input, then the geometry expected from it.
struct LayoutCase {
  const char* label;
  // Decides between the plain and the notched margins, which are 5 and 40 points above and below
  // the panels.
  const char* machine;
  double width, height;
  std::int32_t side;
  Hidden hidden;
  // The height of one panel. When the other panel is hidden, the visible one takes the whole
  // column, so this value is about doubled.
  float panelHeights;
  std::optional<ljp::Rect> recents;     // nullopt: not checked (hidden)
  std::optional<ljp::Rect> favourites;  // nullopt: not checked (hidden)
  ljp::Rect strip;
  double sublistX;
  // The side of the sublist's icons follows the layout: 1 when the strip is on the left, 2 when it
  // is on the right.
  std::int32_t sublistMode;
  ljp::Rect closeButton;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the label instead of the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.label;
}

class LayoutTest : public ViewTest {};

class WorkedExampleTest : public LayoutTest, public ::testing::WithParamInterface<LayoutCase> {};

// As the controller does it: built at the provisional frame, settings applied, then the real frame.
TEST_P(WorkedExampleTest, PanelsStripSublistAndCloseButton) {
  const auto& c = GetParam();
  // Comes before the view is built, so that the construction and the layouts after it work with
  // the same machine.
  ljp::setUnameMachine(std::string(c.machine));
  auto view = makeView();
  ASSERT_TRUE(view);
  // The settings act on the provisional frame first. The checks below then show that nothing
  // computed for that frame is left once the real one is in place.
  if (c.hidden == Hidden::Favourites) view->setFavouritesHidden(true);
  if (c.hidden == Hidden::Recents) view->setRecentsHidden(true);
  view->setSideMode(c.side);
  view->setFrame(ljp::makeRect(0, 0, c.width, c.height));
  view->figureOutHeights();

  // The 110 points are the 50 of the strip, the same 50 kept free on the other side, and a gap of
  // 5 on either side of the panels: 375 - 110 = 265.
  EXPECT_FLOAT_EQ(view->panelWidths(), static_cast<float>(c.width - 110));
  EXPECT_FLOAT_EQ(view->panelHeights(), c.panelHeights);
  if (c.recents) {
    EXPECT_TRUE(rectEq(view->recentPanel()->frame(), *c.recents));
  }
  if (c.favourites) {
    EXPECT_TRUE(rectEq(view->favouritesPanel()->frame(), *c.favourites));
  }
  EXPECT_TRUE(rectEq(view->alphabetPanel()->frame(), c.strip));
  EXPECT_EQ(view->alphabetPanelSublist()->frame().x(), c.sublistX);
  EXPECT_EQ(view->alphabetPanelSublist()->frame().width(), 150);
  EXPECT_EQ(view->alphabetPanelSublist()->mode(), c.sublistMode);
  EXPECT_TRUE(rectEq(view->closeButton()->frame(), c.closeButton));
  // The following mode starts out on the left, so the right-hand mode is the one case here that
  // clears the flag.
  EXPECT_EQ(view->isLayoutLeft(), c.side != LJSideModeRight);
}

constexpr ljp::Rect r(double x, double y, double w, double h) {
  return ljp::Rect{{x, y}, {w, h}};
}

// On a plain phone 667 high, two panels get (667 - 2 * 5 - 5) / 2 = 326 and the second starts at 5
// + 326 + 5 = 336; one alone gets 657. On a notched one 812 high, they get (812 - 2 * 40 - 5) / 2
// = 363.5, the second starts at 408.5, and one alone gets 732. With the strip on the right, the
// sublist is at 375 - 50 - 5 - 150 = 170. The close button stays 5 points off the corner away from
// the strip.
INSTANTIATE_TEST_SUITE_P(
    Examples, WorkedExampleTest,
    ::testing::Values(
        LayoutCase{"PlainLeft", kPlainMachine, 375, 667, LJSideModeFollow, Hidden::None, 326,
                   r(55, 5, 265, 326), r(55, 336, 265, 326), r(0, 0, 50, 667), 55, 1, r(325, 617, 45, 45)},
        LayoutCase{"PlainRight", kPlainMachine, 375, 667, LJSideModeRight, Hidden::None, 326,
                   r(55, 5, 265, 326), r(55, 336, 265, 326), r(325, 0, 50, 667), 170, 2, r(5, 617, 45, 45)},
        LayoutCase{"PlainFavouritesHidden", kPlainMachine, 375, 667, LJSideModeFollow, Hidden::Favourites,
                   657, r(55, 5, 265, 657), std::nullopt, r(0, 0, 50, 667), 55, 1, r(325, 617, 45, 45)},
        // The favourites panel moves up into the recents panel's place.
        LayoutCase{"PlainRecentsHidden", kPlainMachine, 375, 667, LJSideModeLeft, Hidden::Recents, 657,
                   std::nullopt, r(55, 5, 265, 657), r(0, 0, 50, 667), 55, 1, r(325, 617, 45, 45)},
        LayoutCase{"NotchedLeft", kNotchedMachine, 375, 812, LJSideModeFollow, Hidden::None, 363.5f,
                   r(55, 40, 265, 363.5), r(55, 408.5, 265, 363.5), r(0, 0, 50, 812), 55, 1,
                   r(325, 762, 45, 45)},
        LayoutCase{"NotchedRight", kNotchedMachine, 375, 812, LJSideModeRight, Hidden::None, 363.5f,
                   r(55, 40, 265, 363.5), r(55, 408.5, 265, 363.5), r(325, 0, 50, 812), 170, 2,
                   r(5, 762, 45, 45)},
        LayoutCase{"NotchedSinglePanel", kNotchedMachine, 375, 812, LJSideModeRight, Hidden::Favourites, 732,
                   r(55, 40, 265, 732), std::nullopt, r(325, 0, 50, 812), 170, 2, r(5, 762, 45, 45)},
        LayoutCase{"NotchedFavouritesOnly", kNotchedMachine, 375, 812, LJSideModeFollow, Hidden::Recents, 732,
                   std::nullopt, r(55, 40, 265, 732), r(0, 0, 50, 812), 55, 1, r(325, 762, 45, 45)},
        // Landscape on a plain phone: only the sizes change.
        LayoutCase{"PlainLandscape", kPlainMachine, 667, 375, LJSideModeRight, Hidden::None, 180,
                   r(55, 5, 557, 180), r(55, 190, 557, 180), r(617, 0, 50, 375), 462, 2, r(5, 325, 45, 45)}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.label); });

TEST_F(LayoutTest, GeometryFieldsAreComputedInDoubleAndStoredAsFloat) {
  // Neither size has an exact binary form, so the point at which a value is rounded to float shows
  // in the result. Round numbers such as 375 would hide it.
  const double w = 320.1, h = 568.3;
  // The whole sum is done in double and rounded once at the end. Rounding the size first, or after
  // each subtraction, could give a different float, and the checks below ask for exact equality.
  const float width = static_cast<float>(w - 5 - 50 - 5 - 50);
  const float height = static_cast<float>((h - 2 * 5.0 - 5) * 0.5);
  auto view = makeView(ljp::makeRect(0, 0, w, h));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->panelWidths(), width);
  EXPECT_EQ(view->panelHeights(), height);
  view->figureOutHeights();
  EXPECT_RECT(view->recentPanel()->frame(), 55, 5, width, height);
  // The second panel's position is built from the stored float, widened again, and not from the
  // unrounded height.
  EXPECT_RECT(view->favouritesPanel()->frame(), 55, 5 + 5 + static_cast<double>(height), width, height);
  view->setRecentsHidden(true);
  // The height of a panel on its own also comes from the stored float: twice 276.65 plus the gap
  // of 5, about 558.3. It is not worked out anew from the height of the view.
  EXPECT_EQ(view->panelHeights(), static_cast<float>(2 * static_cast<double>(height) + 5));
}

TEST_F(LayoutTest, BothPanelsHiddenMovesNeitherButRecomputesAndRelaysTheRest) {
  auto view = makeView();
  ASSERT_TRUE(view);
  // Two applications with different first letters give the strip two letters, which the last check
  // needs in order to see them laid out again.
  view->addApp(std::make_shared<LJApp>(u"Alpha", u"a", nullptr));
  view->addApp(std::make_shared<LJApp>(u"Beta", u"b", nullptr));
  view->setFavouritesHidden(true);
  view->setRecentsHidden(true);
  // Taken after both panels are hidden and before the frame changes, so these are the places the
  // panels have to keep.
  const ljp::Rect recents = view->recentPanel()->frame();
  const ljp::Rect favourites = view->favouritesPanel()->frame();
  EXPECT_TRUE(view->recentPanel()->isHidden());
  EXPECT_TRUE(view->favouritesPanel()->isHidden());

  view->setSideMode(LJSideModeRight);
  view->setFrame(ljp::makeRect(0, 0, 375, 667));
  view->figureOutHeights();

  EXPECT_TRUE(rectEq(view->recentPanel()->frame(), recents));
  EXPECT_TRUE(rectEq(view->favouritesPanel()->frame(), favourites));
  EXPECT_FLOAT_EQ(view->panelWidths(), 265);
  EXPECT_FLOAT_EQ(view->panelHeights(), 326);  // not doubled: no panel takes the column
  EXPECT_RECT(view->alphabetPanel()->frame(), 325, 0, 50, 667);
  EXPECT_RECT(view->closeButton()->frame(), 5, 617, 45, 45);
  // The strip's letters are laid out again for the new height (padding 10 above and below).
  const auto& letters = view->alphabetPanel()->labels();
  // A strip 667 high less 10 at both ends leaves 647, or 323.5 for each of two letters; the second
  // therefore starts at 10 + 323.5 = 333.5.
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_RECT(letters[1]->frame(), 0, 333.5, 50, 323.5);
}

TEST_F(LayoutTest, HiddenSetterRunsTheLayoutEvenWithoutAChange) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->setFrame(ljp::makeRect(0, 0, 375, 667));
  // The panel is visible already, so the value does not change. The frames expected below are
  // those of the 375 by 667 view, which shows that the setter did not stop at the unchanged value.
  view->setRecentsHidden(false);
  EXPECT_FALSE(view->recentPanel()->isHidden());
  EXPECT_FALSE(view->recentPanel()->forceHidden());
  EXPECT_RECT(view->recentPanel()->frame(), 55, 5, 265, 326);
  EXPECT_RECT(view->favouritesPanel()->frame(), 55, 336, 265, 326);
}

TEST_F(LayoutTest, ShowingAHiddenPanelAgainRestoresBothPanels) {
  auto view = makeView(ljp::makeRect(0, 0, 375, 667));
  ASSERT_TRUE(view);
  view->setFavouritesHidden(true);
  EXPECT_TRUE(view->favouritesPanel()->isHidden());
  // Hiding through the setter marks the panel in two ways, as hidden now and as hidden by force,
  // and showing it again has to undo the hiding.
  EXPECT_TRUE(view->favouritesPanel()->forceHidden());
  EXPECT_FLOAT_EQ(view->panelHeights(), 657);
  view->setFavouritesHidden(false);
  EXPECT_FALSE(view->favouritesPanel()->isHidden());
  EXPECT_FLOAT_EQ(view->panelHeights(), 326);
  // Both frames are checked, because the panel that stayed visible had grown to 657 and has to
  // shrink back before the other has room.
  EXPECT_RECT(view->recentPanel()->frame(), 55, 5, 265, 326);
  EXPECT_RECT(view->favouritesPanel()->frame(), 55, 336, 265, 326);
}

TEST_F(LayoutTest, SideModeSetterActsOnlyOnAChange) {
  auto view = makeView(ljp::makeRect(0, 0, 375, 667));
  ASSERT_TRUE(view);
  // The same mode again does not lay out: the strip stays where it is even though the flag says right.
  view->setIsLayoutLeft(false);
  view->setSideMode(LJSideModeFollow);
  EXPECT_RECT(view->alphabetPanel()->frame(), 0, 0, 50, 667);

  // A real change runs the layout at once, without a call to figureOutHeights: flag, strip,
  // sublist and close button have all moved when the setter returns.
  view->setSideMode(LJSideModeRight);
  EXPECT_EQ(view->side(), LJSideModeRight);
  EXPECT_FALSE(view->isLayoutLeft());
  EXPECT_RECT(view->alphabetPanel()->frame(), 325, 0, 50, 667);
  EXPECT_EQ(view->alphabetPanelSublist()->frame().x(), 170);
  EXPECT_EQ(view->alphabetPanelSublist()->mode(), LJListModeColumnIconLeft);
  EXPECT_RECT(view->closeButton()->frame(), 5, 617, 45, 45);

  // Going back shows that the switch works in both directions. The strip and the close button
  // trade sides, and the sublist moves from 170 to 55 and swaps its icon side.
  view->setSideMode(LJSideModeLeft);
  EXPECT_TRUE(view->isLayoutLeft());
  EXPECT_RECT(view->alphabetPanel()->frame(), 0, 0, 50, 667);
  EXPECT_EQ(view->alphabetPanelSublist()->frame().x(), 55);
  EXPECT_EQ(view->alphabetPanelSublist()->mode(), LJListModeColumnIconRight);
  EXPECT_RECT(view->closeButton()->frame(), 325, 617, 45, 45);
}

// A mode, the side asked for, and the side the layout settles on. The last two differ only where a
// fixed mode overrules the request.
struct SideCase {
  std::int32_t side;
  bool requestedLeft;
  bool resultLeft;
};
void PrintTo(const SideCase& c, std::ostream* os) {
  *os << "side " << c.side << (c.requestedLeft ? ", left requested" : ", right requested");
}

class SideModeTest : public LayoutTest, public ::testing::WithParamInterface<SideCase> {};

// What the touch flow does at an edge: flip the flag, then lay out. Fixed modes overrule the flip.
TEST_P(SideModeTest, LayoutOverridesTheFlagInFixedModes) {
  const auto& c = GetParam();
  auto view = makeView(ljp::makeRect(0, 0, 375, 667));
  ASSERT_TRUE(view);
  // Has to come before the flag is set, because a change of mode runs a layout that may set the
  // flag itself and would wipe out the request.
  view->setSideMode(c.side);
  view->setIsLayoutLeft(c.requestedLeft);
  view->updateLayoutLeftOrRight();
  EXPECT_EQ(view->isLayoutLeft(), c.resultLeft);
  // The strip and the close button are on opposite sides: for a width of 375, one is at 0 and the
  // other at 325, or one is at 325 and the other at 5.
  EXPECT_EQ(view->alphabetPanel()->frame().x(), c.resultLeft ? 0 : 325);
  EXPECT_EQ(view->closeButton()->frame().x(), c.resultLeft ? 325 : 5);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SideModeTest,
    ::testing::Values(SideCase{LJSideModeFollow, false, false}, SideCase{LJSideModeFollow, true, true},
                      SideCase{LJSideModeRight, true, false}, SideCase{LJSideModeLeft, false, true},
                      // Unknown modes act as following the finger.
                      SideCase{5, false, false}, SideCase{5, true, true}, SideCase{-1, false, false}));

TEST_F(LayoutTest, RecentsLayoutModeWithTheCurrentModeKeepsCapAndContents) {
  auto view = makeView();
  ASSERT_TRUE(view);
  auto app = std::make_shared<LJApp>(u"Mail", u"com.example.mail", nullptr);
  view->addRecent(app);
  // The sublist gets recents and an entry as well as the recents panel, so that both what is kept
  // and what is cleared can be seen in both lists.
  view->alphabetPanelSublist()->setRecents({app});
  view->alphabetPanelSublist()->replaceLabelsWith({app});

  // The grid is the mode the view starts in, so this is no change: the cap stays at 9 and the
  // contents stay.
  view->setRecentsLayoutMode(LJListModeGrid);
  EXPECT_EQ(view->alphabetPanelSublist()->maxElementCount(), 9);
  EXPECT_EQ(view->alphabetPanelSublist()->labels().size(), 1u);
  EXPECT_EQ(view->alphabetPanelSublist()->recents().size(), 1u);
  EXPECT_EQ(view->recentPanel()->labels().size(), 1u);
  EXPECT_EQ(view->recentPanel()->recents().size(), 1u);

  // A real change lowers the cap to 3 and empties the entries and the recents of both lists.
  // Whoever changes the mode therefore has to do it before filling them.
  view->setRecentsLayoutMode(LJListModeRow);
  EXPECT_EQ(view->recentPanel()->mode(), LJListModeRow);
  EXPECT_EQ(view->alphabetPanelSublist()->maxElementCount(), 3);
  EXPECT_TRUE(view->alphabetPanelSublist()->labels().empty());
  EXPECT_TRUE(view->alphabetPanelSublist()->recents().empty());
  EXPECT_TRUE(view->recentPanel()->labels().empty());
  EXPECT_TRUE(view->recentPanel()->recents().empty());
}

// A layout mode of the recents and the number of entries the sublist may then hold.
struct CapCase {
  std::int32_t mode;
  std::int32_t cap;
};
void PrintTo(const CapCase& c, std::ostream* os) {
  *os << "mode " << c.mode;
}

class RecentsCapTest : public LayoutTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(RecentsCapTest, SublistCapFollowsTheRecentsLayout) {
  const auto& c = GetParam();
  auto view = makeView();
  ASSERT_TRUE(view);
  // Leave the starting grid first, so that a grid request is a change too.
  view->setRecentsLayoutMode(c.mode == LJListModeRow ? LJListModeLetters : LJListModeRow);
  view->setRecentsLayoutMode(c.mode);
  // The mode is kept as it was given, even one that no layout is named for, such as 17 or -2.
  EXPECT_EQ(view->recentPanel()->mode(), c.mode);
  EXPECT_EQ(view->alphabetPanelSublist()->maxElementCount(), c.cap);
}

// The row, 0, caps at 3 and the grid, 4, at 9. Every other value listed, known or not, gets 7.
INSTANTIATE_TEST_SUITE_P(Modes, RecentsCapTest,
                         ::testing::Values(CapCase{0, 3}, CapCase{1, 7}, CapCase{2, 7}, CapCase{3, 7},
                                           CapCase{4, 9}, CapCase{17, 7}, CapCase{-2, 7}));

TEST_F(LayoutTest, FavouritesLayoutModeReachesTheEntries) {
  auto view = makeView();
  ASSERT_TRUE(view);
  // Added before the mode changes, so that the check covers an entry that exists already and not
  // one created in the new mode.
  view->addFavourite(std::make_shared<LJApp>(u"Notes", u"com.example.notes", nullptr));
  view->setFavouritesLayoutMode(LJListModeColumnIconLeft);
  EXPECT_EQ(view->favouritesPanel()->mode(), LJListModeColumnIconLeft);
  ASSERT_EQ(view->favouritesPanel()->labels().size(), 1u);
  EXPECT_EQ(view->favouritesPanel()->labels()[0]->mode(), LJListModeColumnIconLeft);
  // Unlike the recents layout, it leaves the panel's content and the sublist's cap alone.
  EXPECT_EQ(view->alphabetPanelSublist()->maxElementCount(), 9);
}

}  // namespace
}  // namespace lj::test
