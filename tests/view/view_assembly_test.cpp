// Building the launcher view: children, their first configuration, the theme and the three backgrounds.
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "list/LJList.h"
#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/Label.h"
#include "view_test_support.h"

namespace lj::test {
namespace {

// Names come out in subviews() order, which runs back to front, so a comparison with a literal
// list checks the stacking as well as the names.
std::vector<std::string> subviewNames(const ljp::View& view) {
  std::vector<std::string> names;
  for (const auto& child : view.subviews()) names.push_back(child->name());
  return names;
}

// Adds nothing to ViewTest. It gives the plain tests and the three parameterised fixtures below a
// common base, so shared set-up could go here without touching ViewTest.
class AssemblyTest : public ViewTest {};

TEST_F(AssemblyTest, ChildrenStandBackToFrontUnderTheirFieldNames) {
  auto view = makeView();
  ASSERT_TRUE(view);
  EXPECT_EQ(subviewNames(*view),
            (std::vector<std::string>{"recentPanel", "favouritesPanel", "alphabetPanelSublist",
                                      "alphabetPanel", "closeButton", "cursor"}));
  const auto& children = view->subviews();
  // The size check is fatal because the lines below index up to children[5], which would be
  // undefined behaviour on a shorter vector. The name check above compares strings, while these
  // lines compare pointers: a child with the right name that is not the object the accessor
  // returns still fails.
  ASSERT_EQ(children.size(), 6u);
  EXPECT_EQ(children[0], view->recentPanel());
  EXPECT_EQ(children[1], view->favouritesPanel());
  EXPECT_EQ(children[2], view->alphabetPanelSublist());
  EXPECT_EQ(children[3], view->alphabetPanel());
  EXPECT_EQ(children[4], view->closeButton());
  EXPECT_EQ(children[5], view->cursor());
  // Two accessors lead to one list, so a change made through either is seen through both.
  EXPECT_EQ(view->tmpAlphabetslist(), view->alphabetPanel());
  EXPECT_TRUE(view->shouldGroupAccessibilityChildren());
}

// Reads the flags straight after makeView, before a setter runs. The background and dump tests set
// some of them and rely on the rest still being false.
TEST_F(AssemblyTest, StartsWithTheConstructionValues) {
  auto view = makeView();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isLayoutLeft());
  EXPECT_FALSE(view->needsToReAddAllApps());
  EXPECT_FALSE(view->groupNonStandardLetters());
  EXPECT_FALSE(view->useLegacyBlur());
  EXPECT_FALSE(view->useLightBlur());
  EXPECT_FALSE(view->useAnimation());
  EXPECT_FALSE(view->shouldAnimateIn());
  EXPECT_EQ(view->side(), LJSideModeFollow);
  EXPECT_EQ(view->controller(), nullptr);
}

// One machine string and the numbers that depend on it. They fit together: with top 5 the height
// is (300 - 2 * 5 - 5) / 2 = 142.5 and the lower panel starts at 2 * 5 + 142.5 = 152.5. With top
// 40 they become (300 - 80 - 5) / 2 = 107.5 and 80 + 107.5 = 187.5.
struct ProvisionalCase {
  const char* machine;
  float top;
  float panelHeights;
  double favouritesY;
  double sublistMargin;
  double stripPadding;
};
// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages in
// place of a raw byte dump. It has to stay in the namespace of the struct to be found.
void PrintTo(const ProvisionalCase& c, std::ostream* os) {
  *os << c.machine;
}

// Takes its set-up from AssemblyTest and its parameter from WithParamInterface. Inheriting from
// TestWithParam instead would bring in a second ::testing::Test base.
class ProvisionalViewTest : public AssemblyTest, public ::testing::WithParamInterface<ProvisionalCase> {};

// The controller builds every view at 300 × 300 first; the close button starts in the left-hand corner and
// the left-hand layout moves it to the right-hand one.
TEST_P(ProvisionalViewTest, FramesAndInsets) {
  const auto& c = GetParam();
  // The machine string has to be in place before makeView, because the metrics checked below are
  // read from the finished view with no further layout call in between.
  ljp::setUnameMachine(std::string(c.machine));
  auto view = makeView();
  ASSERT_TRUE(view);

  EXPECT_FLOAT_EQ(view->panelTopBottomOffset(), c.top);
  EXPECT_FLOAT_EQ(view->panelOffsets(), 5.0f);
  // The width follows from the columns at 300 points: the strip takes 50, a gap of 5 puts the
  // panels at x = 55, and 190 more ends at 245, which leaves 5 before the close button at 250.
  EXPECT_FLOAT_EQ(view->panelWidths(), 190.0f);
  EXPECT_FLOAT_EQ(view->panelHeights(), c.panelHeights);
  EXPECT_RECT(view->recentPanel()->frame(), 55, c.top, 190, c.panelHeights);
  EXPECT_RECT(view->favouritesPanel()->frame(), 55, c.favouritesY, 190, c.panelHeights);
  EXPECT_RECT(view->alphabetPanel()->frame(), 0, 0, 50, 300);
  // The sublist's x and width are the parts pinned here. Its y and height stay unchecked, so a
  // change to either will not show up in this test.
  EXPECT_EQ(view->alphabetPanelSublist()->frame().x(), 55);
  EXPECT_EQ(view->alphabetPanelSublist()->frame().width(), 150);
  // The button ends at 250 + 45 = 295 on both axes, which leaves 5 points to the right and bottom
  // edges of the 300-point view.
  EXPECT_RECT(view->closeButton()->frame(), 250, 250, 45, 45);
  EXPECT_RECT(view->cursor()->frame(), 0, 0, 40, 40);

  // The first and third insets carry the machine-dependent value. On the sublist it equals the top
  // offset, 5 or 40, while the strip's padding is 10 on the plain machine and 40 on the notched
  // ones.
  EXPECT_EQ(view->alphabetPanelSublist()->margin(),
            (ljp::EdgeInsets{c.sublistMargin, 0, c.sublistMargin, 0}));
  EXPECT_EQ(view->alphabetPanel()->padding(), (ljp::EdgeInsets{c.stripPadding, 0, c.stripPadding, 0}));
}

// Two strings give the notched numbers and two the plain ones. The last row adds one character to
// a model string, so matching by prefix instead of by whole string would fail it.
INSTANTIATE_TEST_SUITE_P(Phones, ProvisionalViewTest,
                         ::testing::Values(ProvisionalCase{kPlainMachine, 5, 142.5f, 152.5, 5, 10},
                                           ProvisionalCase{kNotchedMachine, 40, 107.5f, 187.5, 40, 40},
                                           ProvisionalCase{"iPhone10,6", 40, 107.5f, 187.5, 40, 40},
                                           // Only the exact model strings count as notched.
                                           ProvisionalCase{"iPhone10,3x", 5, 142.5f, 152.5, 5, 10}));

// Covers the two content panels in one loop, then the sublist and the strip one by one, since
// those two differ in mode, size type, title and insets.
TEST_F(AssemblyTest, ListsAreConfiguredForTheirRoles) {
  auto view = makeView();
  ASSERT_TRUE(view);

  // Both elements are the same std::pair type, as the list needs: the panel pointer is copied and
  // the literal decays to const char16_t*. The title is later compared with the label's text by
  // content, not by address.
  for (const auto& [panel, title] :
       {std::pair{view->recentPanel(), u"Recent"}, std::pair{view->favouritesPanel(), u"Favourites"}}) {
    SCOPED_TRACE(panel->name());
    EXPECT_EQ(panel->dynamicSizeType(), LJListSizeFixed);
    EXPECT_EQ(panel->mode(), LJListModeGrid);
    EXPECT_EQ(panel->layer().cornerRadius, 5);
    // Fatal, because the next line dereferences the label.
    ASSERT_TRUE(panel->titleLabel());
    EXPECT_EQ(panel->titleLabel()->text(), title);
    EXPECT_EQ(panel->padding(), (ljp::EdgeInsets{30, 0, 0, 0}));
    EXPECT_EQ(panel->margin(), ljp::EdgeInsets{});
    EXPECT_EQ(panel->maxElementCount(), 999);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_FALSE(panel->forceHidden());
  }

  // The sublist starts hidden and is limited to 9 elements, where the content panels allow 999. It
  // has no title label, and so no 30-point title padding either.
  const auto& sublist = view->alphabetPanelSublist();
  EXPECT_TRUE(sublist->isHidden());
  EXPECT_EQ(sublist->mode(), LJListModeColumnIconRight);
  EXPECT_EQ(sublist->dynamicSizeType(), LJListSizeFitEntries);
  EXPECT_EQ(sublist->maxElementCount(), 9);
  EXPECT_EQ(sublist->layer().cornerRadius, 5);
  EXPECT_EQ(sublist->titleLabel(), nullptr);
  EXPECT_EQ(sublist->padding(), ljp::EdgeInsets{});

  const auto& strip = view->alphabetPanel();
  EXPECT_EQ(strip->mode(), LJListModeLetters);
  EXPECT_EQ(strip->dynamicSizeType(), LJListSizeFitEntries);
  // The strip must hold the same sublist object that the view stacks as a child. An equal but
  // separate list would fail this pointer comparison.
  EXPECT_EQ(strip->sublist(), sublist);
  EXPECT_EQ(strip->layer().cornerRadius, 0);
  EXPECT_EQ(strip->titleLabel(), nullptr);
  EXPECT_EQ(strip->margin(), ljp::EdgeInsets{});
  EXPECT_FALSE(strip->isHidden());
}

TEST_F(AssemblyTest, CloseButtonAndCursor) {
  auto view = makeView();
  ASSERT_TRUE(view);
  const auto& button = view->closeButton();
  EXPECT_EQ(button->text(), u"\u25BE");
  EXPECT_EQ(button->textAlignment(), ljp::kTextAlignmentCenter);
  EXPECT_TRUE(button->clipsToBounds());
  EXPECT_EQ(button->layer().cornerRadius, 5);
  EXPECT_EQ(button->alpha(), 1.0);
  // Font and text colour stay the label's own.
  ljp::Label plain;
  EXPECT_EQ(button->textColor(), plain.textColor());
  EXPECT_EQ(button->fontSize(), plain.fontSize());

  // A radius of 20 is half of the cursor's 40-point side, so the square frame is drawn as a
  // circle. Changing the size means changing the radius with it.
  EXPECT_EQ(view->cursor()->layer().cornerRadius, 20);
  EXPECT_FALSE(view->cursor()->isHidden());
}

// The theme flag and the three colours it should lead to. One listBackground serves all four
// lists, since the theme does not tell them apart.
struct ThemeCase {
  bool white;
  ljp::Color cursor;
  ljp::Color closeButton;
  ljp::Color listBackground;
};
void PrintTo(const ThemeCase& c, std::ostream* os) {
  *os << (c.white ? "white theme" : "default theme");
}

class ThemeTest : public AssemblyTest, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(ThemeTest, ColoursFollowTheGlobalTheme) {
  const auto& c = GetParam();
  // The flag is a global, so each case assigns it, false included, instead of relying on what an
  // earlier test left behind. It has to be set before setupColors runs.
  globalWhiteTheme = c.white;
  auto view = makeView();
  ASSERT_TRUE(view);
  view->setupColors();
  EXPECT_EQ(view->cursor()->backgroundColor(), c.cursor);
  EXPECT_EQ(view->closeButton()->backgroundColor(), c.closeButton);
  // The close button's text colour is not themed.
  EXPECT_EQ(view->closeButton()->textColor(), ljp::Label().textColor());
  for (const auto& list :
       {view->recentPanel(), view->alphabetPanel(), view->alphabetPanelSublist(), view->favouritesPanel()}) {
    // Puts the list's name into a failure message, as the same expectation runs for four lists.
    SCOPED_TRACE(list->name());
    EXPECT_EQ(list->backgroundColor(), c.listBackground);
  }
}

// The two rows mirror each other: black and white change places while the alphas stay at 0.5 for
// the cursor, 0.25 for the close button and 0.5 for the lists.
INSTANTIATE_TEST_SUITE_P(Themes, ThemeTest,
                         ::testing::Values(ThemeCase{false, ljp::Color::white().withAlphaComponent(0.5),
                                                     ljp::Color::black().withAlphaComponent(0.25),
                                                     ljp::Color::black().withAlphaComponent(0.5)},
                                           ThemeCase{true, ljp::Color::black().withAlphaComponent(0.5),
                                                     ljp::Color::white().withAlphaComponent(0.25),
                                                     ljp::Color::white().withAlphaComponent(0.5)}));

// The results setupBackground can have in these tests. The two blurs share one branch of the
// check, as they differ in blur style alone.
enum class Background { LegacySnapshot, LightBlur, DarkBlur, Tint };

// Inputs from three places: view flags (legacy, light), the device (version, reduceTransparency)
// and the global theme (white). The label doubles as the test's name, so it must be unique and
// made of letters and digits.
struct BackgroundCase {
  const char* label;
  bool legacy;
  const char16_t* version;
  bool reduceTransparency;
  bool light;
  bool white;
  Background expected;
};
void PrintTo(const BackgroundCase& c, std::ostream* os) {
  *os << c.label;
}

class BackgroundTest : public AssemblyTest, public ::testing::WithParamInterface<BackgroundCase> {};

// Sets the device and the theme first, then the view's flags, and calls setupBackground last, as
// it is the call whose choice is being checked. The flags have to be set before it to count.
TEST_P(BackgroundTest, PicksExactlyOneOutcome) {
  const auto& c = GetParam();
  ljp::Device::currentDevice().setSystemVersion(c.version);
  ljp::setReduceTransparencyEnabled(c.reduceTransparency);
  globalWhiteTheme = c.white;
  auto view = makeView();
  ASSERT_TRUE(view);
  view->setUseLegacyBlur(c.legacy);
  view->setUseLightBlur(c.light);
  view->setupBackground();

  const auto& children = view->subviews();
  switch (c.expected) {
    case Background::LegacySnapshot: {
      // Six children from construction plus the background make 7. It must be at index 0, behind
      // the rest; added at the end it would cover the panels and the cursor.
      ASSERT_EQ(children.size(), 7u);
      auto snapshot = std::dynamic_pointer_cast<ljp::ImageView>(children[0]);
      ASSERT_TRUE(snapshot);
      EXPECT_EQ(snapshot->name(), "background");
      ASSERT_TRUE(snapshot->image());
      EXPECT_EQ(snapshot->image()->size(), (ljp::Size{375, 667}));
      // The frame follows the snapshot's own size, 375 by 667, and not the 300 by 300 of the view
      // it sits in. The blur effect further down takes the view's size instead.
      EXPECT_RECT(snapshot->frame(), 0, 0, 375, 667);
      EXPECT_TRUE(snapshot->layer().shouldRasterize);
      ASSERT_TRUE(snapshot->layer().filters);
      ASSERT_EQ(snapshot->layer().filters->size(), 1u);
      const auto& blur = snapshot->layer().filters->front();
      EXPECT_EQ(blur->type(), "gaussianBlur");
      // Parameters are checked by position as well as by name, so inputRadius has to be given
      // before inputHardEdges.
      ASSERT_EQ(blur->parameters().size(), 2u);
      EXPECT_EQ(blur->parameters()[0].first, "inputRadius");
      EXPECT_EQ(blur->parameters()[0].second, ljp::Filter::Parameter(10.0f));
      EXPECT_EQ(blur->parameters()[1].first, "inputHardEdges");
      EXPECT_EQ(blur->parameters()[1].second, ljp::Filter::Parameter(true));
      // The legacy path leaves the view's background colour unset, which is not the same as the
      // clear colour that the blur path assigns.
      EXPECT_EQ(view->backgroundColor(), std::nullopt);
      break;
    }
    case Background::LightBlur:
    case Background::DarkBlur: {
      ASSERT_EQ(children.size(), 7u);
      auto effect = std::dynamic_pointer_cast<ljp::EffectView>(children[0]);
      ASSERT_TRUE(effect);
      EXPECT_EQ(effect->name(), "background");
      EXPECT_EQ(effect->blurStyle(),
                c.expected == Background::LightBlur ? ljp::kBlurStyleLight : ljp::kBlurStyleDark);
      EXPECT_RECT(effect->frame(), 0, 0, 300, 300);
      EXPECT_EQ(effect->autoresizingMask(), 18);
      EXPECT_EQ(view->backgroundColor(), ljp::Color::clear());
      break;
    }
    // The tint colours the view itself and inserts no child, so the count stays at the original
    // six.
    case Background::Tint:
      EXPECT_EQ(children.size(), 6u);
      EXPECT_EQ(view->backgroundColor(), ljp::Color::darkGray().withAlphaComponent(0.95));
      break;
  }
  // Whatever the outcome, the cursor has to remain the front child.
  EXPECT_EQ(children.back(), view->cursor());
}

// The rows pin an order of decisions. The legacy flag wins whatever the version or
// reduceTransparency. Otherwise a version of at least 8 without reduceTransparency gives a blur,
// light if either the light setting or the white theme is on. What remains is tinted. Versions
// compare as numbers: 7.99 is below 8, while 10.3.1 counts as at least 8, where a text comparison
// would put "10" before "8".
INSTANTIATE_TEST_SUITE_P(
    Outcomes, BackgroundTest,
    ::testing::Values(
        BackgroundCase{"LegacyOnOldSystemWithReduceTransparency", true, u"7.1", true, false, false,
                       Background::LegacySnapshot},
        BackgroundCase{"LegacyOnNewSystem", true, u"12.4", false, true, true, Background::LegacySnapshot},
        BackgroundCase{"DarkBlurByDefault", false, u"12.4", false, false, false, Background::DarkBlur},
        BackgroundCase{"BlurFromVersionEight", false, u"8.0", false, false, false, Background::DarkBlur},
        BackgroundCase{"LightBlurSetting", false, u"12.4", false, true, false, Background::LightBlur},
        BackgroundCase{"LightBlurFromWhiteTheme", false, u"12.4", false, false, true, Background::LightBlur},
        BackgroundCase{"TintBelowEight", false, u"7.1", false, false, false, Background::Tint},
        BackgroundCase{"TintJustBelowEight", false, u"7.99", false, true, true, Background::Tint},
        BackgroundCase{"TintWithReduceTransparency", false, u"12.4", true, true, false, Background::Tint},
        BackgroundCase{"VersionThatIsNoNumberCountsAsZero", false, u"beta", false, false, false,
                       Background::Tint},
        BackgroundCase{"MultiPartVersionReadsItsLeadingNumber", false, u"10.3.1", false, false, false,
                       Background::DarkBlur}),
    [](const ::testing::TestParamInfo<BackgroundCase>& info) { return std::string(info.param.label); });

TEST_F(AssemblyTest, LegacyViewsShareOneFilterArray) {
  // A lambda that returns a value cannot use ASSERT_ macros, since they expand to a plain return.
  // That is why the views are checked after both have been built.
  auto build = [] {
    auto view = makeView();
    view->setUseLegacyBlur(true);
    view->setupBackground();
    return view;
  };
  auto first = build();
  auto second = build();
  ASSERT_TRUE(first && second);
  const auto& a = first->subviews().front()->layer().filters;
  const auto& b = second->subviews().front()->layer().filters;
  ASSERT_TRUE(a && b);
  // Compares the shared pointers, so both layers must hold the same array and not two arrays with
  // equal contents. Changing the array through one view's layer would therefore show in the other.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->front(), b->front());
  // The array outlives the views that used it.
  const auto* kept = a.get();
  first.reset();
  second.reset();
  auto third = build();
  EXPECT_EQ(third->subviews().front()->layer().filters.get(), kept);
}

TEST_F(AssemblyTest, LegacySnapshotShowsTheScreenAsProvided) {
  // Two by three pixels at four bytes each gives 24 bytes. The size is far from the 375 by 667 of
  // the default snapshot, so the frame below can only come from this image.
  auto image = std::make_shared<ljp::Image>(2, 3, std::vector<std::uint8_t>(2 * 3 * 4, 0x80));
  // The provider captures the shared pointer by value and returns the same object on each call,
  // which lets the test compare image identity further down.
  ljp::Screen::setSnapshotProvider([image] { return image; });
  auto view = makeView();
  view->setUseLegacyBlur(true);
  view->setupBackground();
  auto snapshot = std::dynamic_pointer_cast<ljp::ImageView>(view->subviews().front());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->image(), image);
  EXPECT_RECT(snapshot->frame(), 0, 0, 2, 3);
}

// std::get throws if the variant holds another type, so these lines check types along with values.
// Storing a panel metric as a double, for instance, would fail even with the same number.
TEST_F(AssemblyTest, DumpCarriesTheViewFieldsInTheirOwnTypes) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->setSideMode(LJSideModeRight);
  view->setUseLightBlur(true);
  ljp::Description out;
  view->describe(out);
  // Returns a reference, so the fallback for an absent key is static and outlives the call.
  // ADD_FAILURE is not fatal and is therefore allowed in a function that returns a value.
  auto member = [&out](const char* key) -> const ljp::Description::Value& {
    static const ljp::Description missing;
    const auto* found = out.find(key);
    if (!found) ADD_FAILURE() << "no member " << key;
    return found ? found->value() : missing.value();
  };

  EXPECT_EQ(std::get<std::string>(member("class")), "LJView");
  // LJSideModeRight is dumped as the integer 1, and choosing it has also turned isLayoutLeft to
  // false. The metrics below keep the values of the plain machine at 300 points.
  EXPECT_EQ(std::get<std::int64_t>(member("side")), 1);
  EXPECT_EQ(std::get<bool>(member("isLayoutLeft")), false);
  EXPECT_EQ(std::get<float>(member("panelTopBottomOffset")), 5.0f);
  EXPECT_EQ(std::get<float>(member("panelOffsets")), 5.0f);
  EXPECT_EQ(std::get<float>(member("panelWidths")), 190.0f);
  EXPECT_EQ(std::get<float>(member("panelHeights")), 142.5f);
  EXPECT_EQ(std::get<bool>(member("groupNonStandardLetters")), false);
  EXPECT_EQ(std::get<bool>(member("useLegacyBlur")), false);
  EXPECT_EQ(std::get<bool>(member("useLightBlur")), true);
  EXPECT_EQ(std::get<bool>(member("useAnimation")), false);
  // The host walks the children itself.
  EXPECT_EQ(out.find("subviews"), nullptr);
}

}  // namespace
}  // namespace lj::test
