/*
 * Checks the frames an LJList works out for itself and its entries, with expected values computed
 * by hand. Padding insets the entries within the list, and a title takes the top 30 points of it;
 * the margin keeps the list away from the edges of its superview. Columns share the height, rows
 * share the width and grids share both. A list that fits its entries also changes its own y and
 * height. Since replaceLabelsWith does the layout, most tests set size type, mode and title first
 * and fill the list last.
 */
#include <gtest/gtest.h>

#include "list_test_support.h"

using lj::test::FloatRect;
using lj::test::frameIs;
using lj::test::makeApps;

namespace {

const char* const kAlphabet[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                 "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

// The strip with 26 letters, one application under each.
struct Alphabet : lj::test::StripAndSublist {
  // Files the letters in alphabetical order, so an index into the strip's labels is the letter's
  // place in the alphabet: 0 is A, 12 is M and 25 is Z.
  Alphabet() {
    for (const char* letter : kAlphabet) file({{letter, 1}});
  }
};

class ListLayoutTest : public ::testing::Test {};

TEST_F(ListLayoutTest, StripTwentySixLettersOnA568PointScreen) {
  Alphabet launcher;
  const auto& labels = launcher.strip->labels();
  ASSERT_EQ(labels.size(), 26u);
  // The strip is 568 high with 10 kept free at the top and at the bottom, which leaves 548 for 26
  // letters.
  const float h = 548.0f / 26.0f;
  EXPECT_FLOAT_EQ(h, 21.076923f);
  struct Row {
    int index;
    float y;
    float centreY;
  };
  // The first, a middle and the last letter. For index 12, y is 10 + 12 × 21.0769 = 262.923, and
  // half a height more gives the centre, 273.4615. An error adding up from letter to letter would
  // show most at index 25.
  for (const Row& row :
       {Row{0, 10, 20.538462f}, Row{12, 262.923077f, 273.461538f}, Row{25, 536.923077f, 547.461538f}}) {
    const auto& entry = labels[row.index];
    EXPECT_TRUE(frameIs(entry->frame(), {0, row.y, 50, h})) << row.index;
    EXPECT_FLOAT_EQ(static_cast<float>(entry->center().y), row.centreY) << row.index;
    EXPECT_EQ(entry->mode(), LJListModeLetters);
    EXPECT_EQ(entry->textLabel()->frame(), entry->bounds());
  }
  // The empty label covers the whole strip, including the 10 points at either end that the letters
  // leave free.
  EXPECT_EQ(launcher.strip->emptyLabel()->frame(), ljp::makeRect(0, 0, 50, 568));
}

TEST_F(ListLayoutTest, SublistThreeApplicationsUnderATitle) {
  Alphabet launcher;
  auto& sublist = *launcher.sublist;
  sublist.setTitle(u"A");
  sublist.replaceLabelsWith(makeApps("app", 3));
  // The height is 30 for the title plus 3 × 40 for the entries, placed at the top margin of 5.
  EXPECT_TRUE(frameIs(sublist.frame(), {55, 5, 150, 150}));
  EXPECT_EQ(sublist.titleLabel()->frame(), ljp::makeRect(0, 0, 150, 30));
  ASSERT_EQ(sublist.labels().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& entry = sublist.labels()[i];
    EXPECT_TRUE(frameIs(entry->frame(), {0, 30.0f + 40.0f * i, 150, 40})) << i;
    EXPECT_EQ(entry->mode(), LJListModeColumnIconRight);
    // The icon runs from x 111 to 147 and the text from 2 to 106, so 5 points stay free between
    // them. The icon's side of 36 is the entry's height less 2 above and 2 below.
    EXPECT_TRUE(frameIs(entry->imageView()->frame(), {111, 2, 36, 36})) << i;
    EXPECT_TRUE(frameIs(entry->textLabel()->frame(), {2, 0, 104, 40})) << i;
  }
}

TEST_F(ListLayoutTest, SublistWithoutATitleFitsToTheEntriesAlone) {
  Alphabet launcher;
  launcher.sublist->replaceLabelsWith(makeApps("app", 3));
  EXPECT_TRUE(frameIs(launcher.sublist->frame(), {55, 5, 150, 120}));
}

// letter is an index into the strip's labels. height is the sublist's fitted height, which
// correctPosition must not change, and finalY is its top edge after the correction.
struct PlacementCase {
  const char* name;
  int apps;
  int letter;
  float height;
  float finalY;
};

class SublistPlacementTest : public ListLayoutTest, public ::testing::WithParamInterface<PlacementCase> {};

// The sublist is titled, filled, centred on a letter and kept inside the screen's margins.
TEST_P(SublistPlacementTest, CorrectPositionKeepsItInside) {
  const auto& c = GetParam();
  Alphabet launcher;
  auto& sublist = *launcher.sublist;
  sublist.setTitle(u"A");
  sublist.replaceLabelsWith(makeApps("app", c.apps));
  // Nine entries give 30 + 9 × 40 = 390. Twenty would need 830, so the height stops at 558, the
  // screen's 568 less a margin of 5 at either end.
  EXPECT_FLOAT_EQ(static_cast<float>(sublist.frame().height()), c.height);
  const auto letterCentre = launcher.strip->labels()[c.letter]->center();
  // Moves the sublist vertically and keeps its x. For nine entries at letter 0 the top edge lands
  // at 20.54 − 195 = −174.46, which correctPosition brings down to 5.
  sublist.setCenter({sublist.center().x, letterCentre.y});
  sublist.correctPosition();
  // The overflow is rounded to float at its own magnitude (a few hundred points), so the corrected y is as
  // exact as that rounding.
  EXPECT_DOUBLE_EQ(sublist.frame().x(), 55);
  EXPECT_NEAR(sublist.frame().y(), c.finalY, 1e-4);
  EXPECT_FLOAT_EQ(static_cast<float>(sublist.frame().height()), c.height);
  EXPECT_LE(sublist.frame().maxY(), 563 + 1e-3);
  EXPECT_GE(sublist.frame().minY(), 5 - 1e-3);
}

// A sublist of 558 has just one allowed place, from 5 to 563, so the three cases with twenty
// entries end at the same y whichever letter is chosen.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, SublistPlacementTest,
                         ::testing::Values(PlacementCase{"ThreeAtTheMiddleStay", 3, 12, 150, 198.461538f},
                                           PlacementCase{"ThreeAtTheBottomMoveUp", 3, 25, 150, 413},
                                           PlacementCase{"NineAtTheTopMoveDown", 9, 0, 390, 5},
                                           PlacementCase{"TwentyAtTheTop", 20, 0, 558, 5},
                                           PlacementCase{"TwentyAtTheMiddle", 20, 12, 558, 5},
                                           PlacementCase{"TwentyAtTheBottom", 20, 25, 558, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListLayoutTest, SublistPlacementBottomCorrectionLandsTheCentreOn488) {
  Alphabet launcher;
  auto& sublist = *launcher.sublist;
  sublist.setTitle(u"Z");
  sublist.replaceLabelsWith(makeApps("app", 3));
  sublist.setCenter({sublist.center().x, launcher.strip->labels()[25]->center().y});
  // The centre 547.4615 less half of 150. The bottom edge is then at 622.4615, or 59.4615 past the
  // limit of 563; moving up by that much puts the top at 413 and the centre at 488.
  EXPECT_FLOAT_EQ(static_cast<float>(sublist.frame().y()), 472.461538f);
  sublist.correctPosition();
  EXPECT_FLOAT_EQ(static_cast<float>(sublist.center().y), 488);
  EXPECT_FLOAT_EQ(static_cast<float>(sublist.frame().maxY()), 563);
}

TEST_F(ListLayoutTest, SublistTwentyApplicationsShareTheAvailableHeight) {
  Alphabet launcher;
  auto& sublist = *launcher.sublist;
  sublist.setTitle(u"A");
  sublist.replaceLabelsWith(makeApps("app", 20));
  // The capped height of 558 less the title's 30 leaves 528, so twenty entries get 26.4 each
  // instead of 40. The last one ends at 30 + 20 × 26.4 = 558, the bottom of the list.
  EXPECT_TRUE(frameIs(sublist.labels()[0]->frame(), {0, 30, 150, 26.4f}));
  EXPECT_TRUE(frameIs(sublist.labels()[19]->frame(), {0, 30 + 19 * 26.4f, 150, 26.4f}));
}

// The size and content of a grid, followed by the columns, rows and cell size it should come to.
// The cells divide the height left below the title.
struct GridCase {
  const char* name;
  double width, height;
  bool titled;
  int entries;
  int columns, rows;
  float cellWidth, cellHeight;
};

class GridLayoutTest : public ListLayoutTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridLayoutTest, FillsRowByRow) {
  const auto& c = GetParam();
  auto list = LJList::create(ljp::makeRect(0, 0, c.width, c.height));
  // A fixed size keeps the width and height of the case; otherwise the refill would fit the list
  // to its entries.
  list->setDynamicSizeType(LJListSizeFixed);
  list->setMode(LJListModeGrid);
  if (c.titled) list->setTitle(u"Recent");
  list->replaceLabelsWith(makeApps("g", c.entries));
  const float top = c.titled ? 30.0f : 0.0f;
  ASSERT_EQ(list->labels().size(), static_cast<std::size_t>(c.entries));
  int lastRow = 0;
  for (int i = 0; i < c.entries; ++i) {
    // Entries fill a row from left to right before the next one starts. In Panel5, with 3 columns,
    // entry 4 is in row 1, column 1, at x 70 and y 30 + 123.25.
    const int row = i / c.columns, column = i % c.columns;
    lastRow = row;
    EXPECT_TRUE(frameIs(list->labels()[i]->frame(),
                        {column * c.cellWidth, top + row * c.cellHeight, c.cellWidth, c.cellHeight}))
        << "entry " << i;
    EXPECT_EQ(list->labels()[i]->mode(), LJListModeGrid);
  }
  // The last entry must lie in the last row, so a grid has no empty row at the bottom. Unused
  // cells can only be at the end of that row.
  EXPECT_EQ(lastRow + 1, c.rows);
}

// The titled panels leave 276.5 − 30 = 246.5 for the rows. Ten entries in 4 columns need 3 rows of
// 82.17, while sixteen fill 4 rows of 61.625.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, GridLayoutTest,
    ::testing::Values(GridCase{"Panel1", 210, 276.5, true, 1, 1, 1, 210, 246.5f},
                      GridCase{"Panel2", 210, 276.5, true, 2, 2, 1, 105, 246.5f},
                      GridCase{"Panel4", 210, 276.5, true, 4, 2, 2, 105, 123.25f},
                      GridCase{"Panel5", 210, 276.5, true, 5, 3, 2, 70, 123.25f},
                      GridCase{"Panel7", 210, 276.5, true, 7, 3, 3, 70, 82.166664f},
                      GridCase{"Panel9", 210, 276.5, true, 9, 3, 3, 70, 82.166664f},
                      GridCase{"Panel10", 210, 276.5, true, 10, 4, 3, 52.5f, 82.166664f},
                      GridCase{"Panel16", 210, 276.5, true, 16, 4, 4, 52.5f, 61.625f},
                      GridCase{"Wide6", 400, 200, false, 6, 3, 2, 133.33333f, 100},
                      GridCase{"Wide9", 400, 200, false, 9, 3, 3, 133.33333f, 66.666664f},
                      GridCase{"Square5", 200, 200, false, 5, 3, 2, 66.666664f, 100},
                      // Nine is always 3 × 3, even where the shape would ask for one row.
                      GridCase{"VeryWide9", 900, 100, false, 9, 3, 3, 300, 33.333332f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListLayoutTest, GridWithoutRoomNothingIsPlaced) {
  // Nine has a fixed 3 × 3 arrangement and three does not, so both ways of choosing the columns
  // meet a height of zero. The new entries must keep their zero frame.
  for (int count : {3, 9}) {
    auto list = LJList::create(ljp::makeRect(0, 0, 100, 30));
    list->setDynamicSizeType(LJListSizeFixed);
    list->setMode(LJListModeGrid);
    list->setTitle(u"Recent");  // the title band takes the whole height
    list->replaceLabelsWith(makeApps("g", count));
    for (const auto& entry : list->labels()) EXPECT_EQ(entry->frame(), ljp::kZeroRect) << count;
  }
}

TEST_F(ListLayoutTest, RowThreeEntriesShareTheWidth) {
  auto list = LJList::create(ljp::makeRect(0, 0, 210, 276.5));
  list->setDynamicSizeType(LJListSizeFixed);
  list->setTitle(u"Recent");
  list->setMode(LJListModeRow);
  list->replaceLabelsWith(makeApps("r", 3));
  for (int i = 0; i < 3; ++i) {
    // The width of 210 is split into three parts of 70, and the height is what remains below the
    // title.
    EXPECT_TRUE(frameIs(list->labels()[i]->frame(), {70.0f * i, 30, 70, 246.5f})) << i;
    EXPECT_TRUE(list->labels()[i]->textLabel()->isHidden());
  }
  // Shrinking to one entry must lay out the one that stays again, now at the full width.
  list->replaceLabelsWith(makeApps("r", 1));
  EXPECT_TRUE(frameIs(list->labels()[0]->frame(), {0, 30, 210, 246.5f}));
}

TEST_F(ListLayoutTest, WithoutEntriesTheLabelsStillFollowTheFrame) {
  auto list = LJList::create(ljp::makeRect(0, 0, 100, 100));
  list->setTitle(u"Favourites");
  list->setFrame(ljp::makeRect(10, 20, 190, 142.5));
  // There are no entries to place, but both labels must still take the new width. They use the
  // list's own coordinates, so its origin of 10, 20 does not appear in their frames.
  list->updateLabelSizes();
  EXPECT_EQ(list->emptyLabel()->frame(), ljp::makeRect(0, 0, 190, 142.5));
  EXPECT_EQ(list->titleLabel()->frame(), ljp::makeRect(0, 0, 190, 30));
}

TEST_F(ListLayoutTest, DynamicSizeFixedTypesLeaveTheListAlone) {
  for (std::int32_t type : {1, 2}) {
    auto screen = ljp::View::create(ljp::makeRect(0, 0, 320, 568));
    auto list = LJList::create(ljp::makeRect(55, 100, 150, 300));
    screen->addSubview(list);
    list->setDynamicSizeType(type);
    list->setMargin({5, 0, 5, 0});
    list->replaceLabelsWith(makeApps("f", 2));
    const auto entry = list->labels()[1];
    // Puts an entry where no layout would place it, after the refill so that the refill cannot
    // undo it. If updateDynamicSize laid out the entries for these types, the odd frame would be
    // gone.
    entry->setFrame(ljp::makeRect(1, 2, 3, 4));
    list->updateDynamicSize();
    EXPECT_EQ(list->frame(), ljp::makeRect(55, 100, 150, 300)) << type;
    EXPECT_EQ(entry->frame(), ljp::makeRect(1, 2, 3, 4)) << type;
  }
}

TEST_F(ListLayoutTest, DynamicSizeOtherTypesFitToTheEntries) {
  // Values other than 1 and 2 fit the list to its entries, including 3 and −1.
  for (std::int32_t type : {0, 3, -1}) {
    auto screen = ljp::View::create(ljp::makeRect(0, 0, 320, 568));
    auto list = LJList::create(ljp::makeRect(55, 100, 150, 300));
    screen->addSubview(list);
    list->setDynamicSizeType(type);
    list->setMargin({7, 0, 5, 0});
    list->setPadding({3, 0, 2, 0});
    list->replaceLabelsWith(makeApps("f", 2));
    // The top is the margin of 7, and the height is 3 + 2 × 40 + 2 = 85. The earlier y of 100 and
    // height of 300 are dropped, while x and width stay.
    EXPECT_TRUE(frameIs(list->frame(), {55, 7, 150, 85})) << type;
  }
}

TEST_F(ListLayoutTest, DynamicSizeWithoutASuperviewFitsAgainstNothing) {
  auto list = LJList::create(ljp::makeRect(55, 0, 150, 0));
  list->setMargin({5, 0, 5, 0});
  list->replaceLabelsWith(makeApps("f", 3));
  EXPECT_DOUBLE_EQ(list->frame().y(), 5);
  // Without a superview the available height counts as 0, and the two margins bring it to −10.
  // That is less than the 120 the entries want, so it becomes the height.
  EXPECT_DOUBLE_EQ(list->frame().height(), -10);

  // Refilled inside a view, it fits properly.
  auto screen = ljp::View::create(ljp::makeRect(0, 0, 320, 568));
  screen->addSubview(list);
  list->replaceLabelsWith(makeApps("f", 3));
  EXPECT_TRUE(frameIs(list->frame(), {55, 5, 150, 120}));
}

TEST_F(ListLayoutTest, CorrectPositionTopCorrectionKeepsTheHeightAndTheX) {
  auto screen = ljp::View::create(ljp::makeRect(0, 0, 320, 568));
  auto list = LJList::create(ljp::makeRect(170, -50, 150, 100));
  screen->addSubview(list);
  list->setMargin({40, 0, 40, 0});
  list->correctPosition();
  // The top edge at −50 lies above the margin of 40, so the list moves down to 40 and is not
  // shortened.
  EXPECT_EQ(list->frame(), ljp::makeRect(170, 40, 150, 100));
  // Exactly on the bottom limit stays.
  list->setFrame(ljp::makeRect(170, 428, 150, 100));
  list->correctPosition();
  EXPECT_EQ(list->frame(), ljp::makeRect(170, 428, 150, 100));
}

}  // namespace
