/*
 * Pins down how a single LJPanel behaves on its own, outside a list. An entry gets its content
 * through setApp or setText, and its mode and size then decide where the label and icon go and
 * which of them is hidden. The parameterised cases cover that placement; the other tests cover
 * what survives a second setApp, how entries compare, what describe reports and what doAction asks
 * of the delegate. The fixture's recording delegate collects launches, and tests that change a
 * process-wide flag hold a FlagGuard so the next test starts from the old value.
 */
#include <gtest/gtest.h>

#include <optional>

#include "list_test_support.h"

using lj::test::FloatRect;
using lj::test::frameIs;
using lj::test::makeApp;

namespace {

class PanelTest : public ::testing::Test {
 protected:
  // Must stay a member: the shared provider keeps only a weak pointer, so this is what holds the
  // delegate for the length of a test. Its destructor clears the provider again.
  std::shared_ptr<lj::test::RecordingDelegate> delegate = lj::test::RecordingDelegate::install();
};

TEST_F(PanelTest, CreationTextLabelCoversTheEntryAndTheDefaultsHold) {
  auto entry = LJPanel::create(ljp::makeRect(10, 20, 150, 40));
  const auto& label = entry->textLabel();
  ASSERT_TRUE(label);
  ASSERT_EQ(entry->subviews().size(), 1u);
  EXPECT_EQ(entry->subviews()[0], label);
  EXPECT_EQ(label->name(), "textLabel");
  EXPECT_EQ(label->frame(), ljp::makeRect(0, 0, 150, 40));
  EXPECT_EQ(label->backgroundColor(), ljp::Color::clear());
  EXPECT_EQ(label->textAlignment(), ljp::kTextAlignmentCenter);
  EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
  EXPECT_EQ(label->numberOfLines(), 0);
  EXPECT_EQ(entry->backgroundColor(), LJPanel::defaultColor());
  EXPECT_EQ(LJPanel::defaultColor(), ljp::Color::clear());
  EXPECT_EQ(entry->mode(), LJListModeLetters);
  EXPECT_FALSE(entry->imageView());
  EXPECT_FALSE(entry->app());
}

TEST_F(PanelTest, ThemeTextColourIsFixedAtCreationAndHighlightFollowsTheFlag) {
  // Both themes are set below, so the guard puts the old flag back even when an assertion ends the
  // test early.
  lj::test::FlagGuard guard;
  globalWhiteTheme = false;
  auto dark = LJPanel::create();
  EXPECT_EQ(dark->textLabel()->textColor(), ljp::Color::white());
  EXPECT_EQ(dark->getHighLightColor(), ljp::Color::black().withAlphaComponent(0.5));

  globalWhiteTheme = true;
  auto white = LJPanel::create();
  EXPECT_EQ(white->textLabel()->textColor(), ljp::Color::black().withAlphaComponent(0.75));
  // The highlight is worked out on every call; the text colour stays what it was made with.
  EXPECT_EQ(dark->getHighLightColor(), ljp::Color::black().withAlphaComponent(0.25));
  EXPECT_EQ(dark->textLabel()->textColor(), ljp::Color::white());
}

// One layout case. The text and icon rectangles are in the entry's own coordinates. An empty
// iconFrame means the icon's frame is not checked, either because there is no icon or because it
// is hidden.
struct SubviewCase {
  const char* name;
  double width, height;
  std::int32_t mode;
  bool withIcon;
  FloatRect text;
  bool textHidden;
  int alignment;
  std::optional<FloatRect> iconFrame;
  bool iconHidden;
};

class PanelSubviewsTest : public PanelTest, public ::testing::WithParamInterface<SubviewCase> {};

TEST_P(PanelSubviewsTest, PlacesTextAndIcon) {
  const auto& c = GetParam();
  auto entry = LJPanel::create();
  // The app is set before the frame and mode, so the layout checked is the one left by the later
  // calls, not the one setApp made for the initial size.
  if (c.withIcon) entry->setApp(makeApp("Mail"));
  // The origin (7, 9) is deliberately not zero: the expected rectangles start from the entry's
  // corner, so a layout that used the frame's origin would fail.
  entry->setFrame(ljp::makeRect(7, 9, c.width, c.height));
  entry->setMode(c.mode);
  EXPECT_TRUE(frameIs(entry->textLabel()->frame(), c.text));
  EXPECT_EQ(entry->textLabel()->isHidden(), c.textHidden);
  EXPECT_EQ(entry->textLabel()->textAlignment(), c.alignment);
  // Fatal on a mismatch because the lines below dereference the image view. An entry that never
  // had an app has none, hence the early return after it.
  ASSERT_EQ(static_cast<bool>(entry->imageView()), c.withIcon);
  if (!c.withIcon) return;
  if (c.iconFrame) {
    EXPECT_TRUE(frameIs(entry->imageView()->frame(), *c.iconFrame));
  }
  EXPECT_EQ(entry->imageView()->isHidden(), c.iconHidden);
}

// At 150 × 40 the icon side is 40 - 4 = 36. In mode 1 it sits 3 points from the right edge, x =
// 150 - 36 - 3 = 111, and the label is 150 - 36 - 10 = 104 wide, ending at 106, 5 points short of
// the icon. Mode 2 mirrors this: the icon ends at 39 and the label starts at 44. In a 70 × 82 cell
// the 46-point icon is centred at ((70 - 46) / 2, (82 - 46) / 2) = (12, 18). Without an app the
// label takes the whole entry.
INSTANTIATE_TEST_SUITE_P(
    Modes, PanelSubviewsTest,
    ::testing::Values(
        SubviewCase{
            "ColumnIconRight", 150, 40, 1, true, {2, 0, 104, 40}, false, 2, FloatRect{111, 2, 36, 36}, false},
        SubviewCase{
            "ColumnIconLeft", 150, 40, 2, true, {44, 0, 104, 40}, false, 0, FloatRect{3, 2, 36, 36}, false},
        SubviewCase{"GridCell", 70, 82, 4, true, {0, 0, 70, 82}, true, 1, FloatRect{12, 18, 46, 46}, false},
        SubviewCase{"RowCell", 70, 82, 0, true, {0, 0, 70, 82}, true, 1, FloatRect{12, 18, 46, 46}, false},
        SubviewCase{"LettersHideTheIcon", 150, 40, 3, true, {0, 0, 150, 40}, false, 1, std::nullopt, true},
        SubviewCase{"UnnamedModeActsAsOne",
                    150,
                    40,
                    7,
                    true,
                    {2, 0, 104, 40},
                    false,
                    2,
                    FloatRect{111, 2, 36, 36},
                    false},
        // A large entry: the icon stops growing at 46 points, vertically centred.
        SubviewCase{
            "LargeColumn", 200, 100, 1, true, {2, 0, 144, 100}, false, 2, FloatRect{151, 27, 46, 46}, false},
        SubviewCase{"LargeColumnLeft",
                    200,
                    100,
                    2,
                    true,
                    {54, 0, 144, 100},
                    false,
                    0,
                    FloatRect{3, 27, 46, 46},
                    false},
        SubviewCase{"LetterInModeOne", 150, 40, 1, false, {0, 0, 150, 40}, false, 2, std::nullopt, false},
        SubviewCase{"LetterInModeTwo", 150, 40, 2, false, {0, 0, 150, 40}, false, 0, std::nullopt, false},
        SubviewCase{"LetterInGrid", 70, 82, 4, false, {0, 0, 70, 82}, true, 1, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelTest, SubviewsGridCellIconIsCentredOnTheEntry) {
  auto entry = LJPanel::create();
  entry->setApp(makeApp("Maps"));
  // The fractional y must not reach the icon, whose centre is half the entry's size, (35, 41),
  // wherever the entry lies in its list.
  entry->setFrame(ljp::makeRect(140, 82.1667, 70, 82));
  entry->setMode(LJListModeGrid);
  EXPECT_DOUBLE_EQ(entry->imageView()->center().x, 35);
  EXPECT_DOUBLE_EQ(entry->imageView()->center().y, 41);
  EXPECT_DOUBLE_EQ(entry->imageView()->bounds().width(), 46);
}

TEST_F(PanelTest, SubviewsSwitchingBetweenLettersAndGridSwapsIconAndText) {
  auto entry = LJPanel::create(ljp::makeRect(0, 0, 70, 82));
  entry->setApp(makeApp("Notes"));
  entry->setMode(LJListModeLetters);
  EXPECT_TRUE(entry->imageView()->isHidden());
  EXPECT_FALSE(entry->textLabel()->isHidden());
  EXPECT_EQ(entry->textLabel()->textAlignment(), ljp::kTextAlignmentCenter);

  entry->setMode(LJListModeGrid);
  EXPECT_FALSE(entry->imageView()->isHidden());
  EXPECT_TRUE(entry->textLabel()->isHidden());

  // Going back checks that both hidden flags are written on every switch; a layout that only ever
  // hid views would leave the label hidden here.
  entry->setMode(LJListModeLetters);
  EXPECT_TRUE(entry->imageView()->isHidden());
  EXPECT_FALSE(entry->textLabel()->isHidden());
}

TEST_F(PanelTest, AppIconViewIsCreatedOnceAndReused) {
  auto entry = LJPanel::create(ljp::makeRect(0, 0, 150, 40));
  entry->setMode(LJListModeColumnIconRight);
  auto first = makeApp("Alpha");
  entry->setApp(first);
  const auto imageView = entry->imageView();
  ASSERT_TRUE(imageView);
  EXPECT_EQ(imageView->name(), "imageView");
  // Compares pointers: the view shows the app's own image object, not a copy of it.
  EXPECT_EQ(imageView->image(), first->image());
  ASSERT_EQ(entry->subviews().size(), 2u);
  EXPECT_EQ(entry->subviews()[1], imageView);
  // setApp keeps the mode and lays out for it.
  EXPECT_TRUE(frameIs(imageView->frame(), {111, 2, 36, 36}));

  // Highlighted first so that the reset to the default colour made by the second setApp can be
  // seen below.
  entry->setBackgroundColor(entry->getHighLightColor());
  // The null icon shows that the reused view is overwritten with nothing rather than left showing
  // the first app's image.
  auto second = std::make_shared<LJApp>(u"Beta", u"id.beta", nullptr);
  entry->setApp(second);
  EXPECT_EQ(entry->imageView(), imageView);
  EXPECT_EQ(entry->subviews().size(), 2u);
  EXPECT_EQ(imageView->image(), nullptr);
  EXPECT_EQ(entry->text(), u"Beta");
  EXPECT_EQ(entry->app(), second);
  EXPECT_EQ(entry->backgroundColor(), LJPanel::defaultColor());
  EXPECT_EQ(entry->mode(), LJListModeColumnIconRight);
}

TEST_F(PanelTest, AppShowsAndSortsByIdentifierWhenAsked) {
  lj::test::FlagGuard guard;
  globalShowBundleIdentifiers = true;
  auto a = LJPanel::create();
  auto b = LJPanel::create();
  // Names and identifiers sort in opposite orders here, so Ascending can only come from comparing
  // the identifiers shown as text.
  a->setApp(makeApp("Zebra", "com.apple.a"));
  b->setApp(makeApp("Apple", "com.apple.b"));
  EXPECT_EQ(a->text(), u"com.apple.a");
  EXPECT_EQ(a->compare(*b), ComparisonResult::Ascending);
}

TEST_F(PanelTest, TextSetTextChangesNothingElse) {
  auto entry = LJPanel::create(ljp::makeRect(0, 0, 150, 40));
  entry->setApp(makeApp("Mail"));
  entry->setMode(LJListModeColumnIconLeft);
  // Unlike setApp, setText must leave a highlight alone. The label also keeps its place beside the
  // icon, starting at 3 + 36 + 5 = 44.
  entry->setBackgroundColor(entry->getHighLightColor());
  entry->setText(u"Other");
  EXPECT_EQ(entry->textLabel()->text(), u"Other");
  EXPECT_EQ(entry->backgroundColor(), entry->getHighLightColor());
  EXPECT_TRUE(frameIs(entry->textLabel()->frame(), {44, 0, 104, 40}));
}

struct CompareCase {
  const char16_t* a;
  const char16_t* b;
  ComparisonResult expected;
};

TEST_F(PanelTest, CompareOrdersByLowerCasedTextByCodeUnit) {
  const CompareCase cases[] = {
      {u"mail", u"MAIL", ComparisonResult::Same},
      {u"a", u"B", ComparisonResult::Ascending},
      {u"b", u"A", ComparisonResult::Descending},
      {u"Z", u"a", ComparisonResult::Descending},       // not by raw code unit, where 'Z' < 'a'
      {u"\u00C9", u"f", ComparisonResult::Descending},  // é comes after every ASCII letter
      {u"", u"a", ComparisonResult::Ascending},
  };
  for (const auto& c : cases) {
    // Neither entry has an app: the comparison needs nothing but the text.
    auto a = LJPanel::create();
    auto b = LJPanel::create();
    a->setText(c.a);
    b->setText(c.b);
    EXPECT_EQ(a->compare(*b), c.expected) << lj::test::utf8(c.a) << " vs " << lj::test::utf8(c.b);
  }
}

TEST_F(PanelTest, DescribeAddsModeAppAndText) {
  auto letter = LJPanel::create(ljp::makeRect(0, 0, 50, 20));
  letter->setText(u"\u00C9");
  ljp::Description out;
  letter->describe(out);
  ASSERT_TRUE(out.find("frame"));  // the view's own members come first
  EXPECT_EQ(std::get<std::int64_t>(out.find("mode")->value()), 3);
  EXPECT_TRUE(out.find("app")->isNull());
  // The text comes out as UTF-8, so the single code unit U+00C9 becomes the two bytes C3 89.
  EXPECT_EQ(std::get<std::string>(out.find("text")->value()), "\xC3\x89");
  // The label is a subview of the entry, yet it is left out of the description; its content is
  // already there as the text member.
  EXPECT_FALSE(out.find("subviews"));

  auto entry = LJPanel::create();
  entry->setApp(makeApp("Mail", "com.apple.mobilemail"));
  ljp::Description app;
  entry->describe(app);
  EXPECT_EQ(std::get<std::string>(app.find("app")->value()), "com.apple.mobilemail");
  EXPECT_EQ(std::get<std::string>(app.find("text")->value()), "Mail");
}

TEST_F(PanelTest, ActionLaunchesTheApplicationAndRests) {
  auto entry = LJPanel::create();
  entry->setApp(makeApp("Mail", "com.apple.mobilemail"));
  entry->setBackgroundColor(entry->getHighLightColor());
  entry->doAction();
  // Only openApp is expected. Storing the recent belongs to the list's release handling, so
  // doAction alone must not ask for it.
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"openApp com.apple.mobilemail"});
  EXPECT_EQ(entry->backgroundColor(), LJPanel::defaultColor());
}

TEST_F(PanelTest, ActionLetterEntryDoesNothing) {
  auto entry = LJPanel::create();
  entry->setText(u"M");
  entry->setBackgroundColor(entry->getHighLightColor());
  entry->doAction();
  EXPECT_TRUE(delegate->calls.empty());
  // With no app, doAction leaves even the highlight as it was, whereas a launch puts the default
  // colour back.
  EXPECT_EQ(entry->backgroundColor(), entry->getHighLightColor());
}

}  // namespace
