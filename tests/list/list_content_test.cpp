/*
 * Checks what an LJList holds after it is filled, sorted, trimmed, cleared and described: the
 * entries in labels(), the views in subviews(), the buckets in apps() and the recents. The ways of
 * filling it follow different rules. Filing an app under a title keeps a sorted bucket per title
 * and a sorted strip of letter entries, addApp appends in call order, and replaceLabelsWith reuses
 * the entries already there. Since labels() and subviews() can differ in order, some tests look at
 * both. The tests with random arrivals take std::stable_sort as the reference, so ties must keep
 * their order of arrival.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "common/Text.h"
#include "list_test_support.h"

using lj::test::FloatRect;
using lj::test::frameIs;
using lj::test::makeApp;
using lj::test::makeApps;

namespace {

// Reads the entries in the order of labels(), which sorting changes, and not in the order of
// subviews(), which follows creation.
std::vector<std::u16string> texts(const LJList& list) {
  std::vector<std::u16string> out;
  for (const auto& entry : list.labels()) out.push_back(entry->text());
  return out;
}

// Reduces a bucket to its display names, so that an expected order can be written as plain
// strings.
std::vector<std::u16string> names(const std::vector<LJAppPtr>& apps) {
  std::vector<std::u16string> out;
  for (const auto& app : apps) out.push_back(app->displayName());
  return out;
}

// Holds no state. It gives the plain tests and the parameterised ListRefillTest a common base.
class ListContentTest : public ::testing::Test {};

TEST_F(ListContentTest, CreationDefaultsAndTheEmptyLabel) {
  auto list = LJList::create(ljp::makeRect(5, 6, 200, 100));
  EXPECT_TRUE(list->clipsToBounds());
  EXPECT_TRUE(list->startOnRelease());
  EXPECT_FALSE(list->forceHidden());
  EXPECT_FALSE(list->isFrozen());
  EXPECT_EQ(list->dynamicSizeType(), LJListSizeFitEntries);
  EXPECT_EQ(list->mode(), LJListModeLetters);
  EXPECT_EQ(list->maxElementCount(), 999);
  EXPECT_EQ(list->margin(), ljp::EdgeInsets{});
  EXPECT_EQ(list->padding(), ljp::EdgeInsets{});
  EXPECT_FALSE(list->titleLabel());
  EXPECT_FALSE(list->currentlyTouchedPanel());
  EXPECT_FALSE(list->sublist());

  const auto& empty = list->emptyLabel();
  ASSERT_TRUE(empty);
  // The size is asserted before the index below it, because reading subviews()[0] of an empty
  // vector would be undefined.
  ASSERT_EQ(list->subviews().size(), 1u);
  EXPECT_EQ(list->subviews()[0], empty);
  EXPECT_EQ(empty->name(), "emptyLabel");
  EXPECT_EQ(empty->text(), u"-Empty-");
  EXPECT_EQ(empty->textColor(), ljp::Color::lightGray());
  EXPECT_EQ(empty->backgroundColor(), ljp::Color::clear());
  EXPECT_EQ(empty->textAlignment(), ljp::kTextAlignmentCenter);
  // The label's frame is in the list's own coordinates: it takes the size 200 × 100 but not the
  // list's origin of 5, 6.
  EXPECT_EQ(empty->frame(), ljp::makeRect(0, 0, 200, 100));
  EXPECT_FALSE(empty->isHidden());
}

// Each way of adding the first entry hides the empty label for good.
TEST_F(ListContentTest, EmptyLabelHiddenFromTheFirstEntryAndNeverShownAgain) {
  // The names are printed on failure, since one loop runs all four calls and the line number alone
  // would not tell which one broke.
  const std::vector<std::pair<const char*, std::function<void(LJList&)>>> firsts = {
      {"addTitle", [](LJList& l) { l.addTitle(u"A"); }},
      {"addApp", [](LJList& l) { l.addApp(makeApp("Mail")); }},
      {"addAppForTitle", [](LJList& l) { l.addAppForTitle(makeApp("Mail"), u"M"); }},
      {"replaceLabelsWith", [](LJList& l) { l.replaceLabelsWith(makeApps("x", 2)); }},
  };
  for (const auto& [name, first] : firsts) {
    auto list = LJList::create(ljp::makeRect(0, 0, 100, 100));
    // An empty refill adds no entry, so it must leave the label visible. This also rules out that
    // merely calling replaceLabelsWith hides it.
    list->replaceLabelsWith({});
    EXPECT_FALSE(list->emptyLabel()->isHidden()) << name;
    first(*list);
    EXPECT_TRUE(list->emptyLabel()->isHidden()) << name;
    list->clear();
    EXPECT_TRUE(list->labels().empty()) << name;
    EXPECT_TRUE(list->emptyLabel()->isHidden()) << name;
    // The label is hidden, not removed: it keeps its place as the first subview even after clear()
    // has taken the entries away.
    EXPECT_EQ(list->subviews().front(), list->emptyLabel()) << name;
  }
}

TEST_F(ListContentTest, FilingTitlesMakeOneLetterEntryEachInLowerCasedOrder) {
  auto list = LJList::create(ljp::makeRect(0, 0, 50, 400));
  // M is filed before A so that creation order and sorted order differ. Otherwise the subview
  // checks at the end could not tell one from the other.
  for (const auto& app : makeApps("Music", 5)) list->addAppForTitle(app, u"M");
  list->addAppForTitle(makeApp("Books"), u"A");
  list->addAppForTitle(makeApp("Atlas"), u"A");
  EXPECT_EQ(texts(*list), (std::vector<std::u16string>{u"A", u"M"}));
  EXPECT_EQ(list->apps().size(), 2u);
  // Books was filed first, yet Atlas is read first: the bucket is ordered by name, not by arrival.
  EXPECT_EQ(names(list->apps().at(u"A")), (std::vector<std::u16string>{u"Atlas", u"Books"}));
  EXPECT_EQ(list->apps().at(u"M").size(), 5u);
  // Entries are laid out in sorted order but join the subviews in the order they were made.
  ASSERT_EQ(list->subviews().size(), 3u);
  EXPECT_EQ(list->subviews()[1], list->labels()[1]);
  EXPECT_EQ(list->subviews()[2], list->labels()[0]);
  EXPECT_LT(list->labels()[0]->frame().y(), list->labels()[1]->frame().y());
}

// Two rules meet here. Buckets are keyed by the exact title, while the entries are ordered by the
// lower-cased title.
TEST_F(ListContentTest, FilingTitlesDifferingOnlyInCaseAreSeparateBucketsAndEntries) {
  auto list = LJList::create(ljp::makeRect(0, 0, 50, 400));
  list->addAppForTitle(makeApp("beta"), u"b");
  list->addAppForTitle(makeApp("Zed"), u"Z");
  // B arrives when the strip is b, Z. It has to go between them: after its equal b and before Z.
  // Bolt then joins the existing B bucket and adds no entry.
  list->addAppForTitle(makeApp("Bear"), u"B");
  list->addAppForTitle(makeApp("Bolt"), u"B");
  EXPECT_EQ(list->apps().size(), 3u);
  EXPECT_EQ(names(list->apps().at(u"b")), std::vector<std::u16string>{u"beta"});
  EXPECT_EQ(names(list->apps().at(u"B")), (std::vector<std::u16string>{u"Bear", u"Bolt"}));
  // "b" and "B" compare as the same; the later one goes after the earlier, as a stable sort would put it.
  EXPECT_EQ(texts(*list), (std::vector<std::u16string>{u"b", u"B", u"Z"}));
}

TEST_F(ListContentTest, FilingBucketsMatchAStableSortOfTheArrivals) {
  // The seed is fixed, so a failing sequence comes up again on the next run.
  std::mt19937 random(7);
  // Several stems differ only in case, which makes ties. The list also covers a non-ASCII name in
  // UTF-8, a digit, an underscore and an empty name.
  const std::vector<std::string> stems = {
      "mail", "Mail", "MAIL", "maps", "Music", "m", "M", "\xC3\xA9t\xC3\xA9", "Zoo", "zoo", "10", "_x", ""};
  std::vector<LJAppPtr> arrivals;
  // With 400 arrivals from 13 stems, at least one stem comes up 31 times or more. The running id
  // sets apart records that share a name.
  for (int i = 0; i < 400; ++i)
    arrivals.push_back(makeApp(stems[random() % stems.size()], "id" + std::to_string(i)));

  auto list = LJList::create(ljp::makeRect(0, 0, 50, 400));
  std::vector<LJAppPtr> expected;
  for (const auto& app : arrivals) {
    list->addAppForTitle(app, u"T");
    expected.push_back(app);
  }
  // Only Ascending counts as "less". Equal names give false both ways round, so stable_sort leaves
  // them in order of arrival, and the bucket must do the same.
  std::stable_sort(expected.begin(), expected.end(), [](const LJAppPtr& a, const LJAppPtr& b) {
    return a->compare(*b) == ComparisonResult::Ascending;
  });
  // Compares the app pointers and not their names, so two records with the same name in swapped
  // places make the test fail.
  EXPECT_EQ(list->apps().at(u"T"), expected);
}

TEST_F(ListContentTest, FilingLetterEntriesMatchAStableSortOfTheTitles) {
  std::mt19937 random(11);
  const std::vector<std::u16string> pool = {u"a",      u"A",  u"b", u"B", u"#",     u"1",
                                            u"\u00C9", u"SS", u"z", u"Z", u"\u00E9"};
  auto list = LJList::create(ljp::makeRect(0, 0, 50, 600));
  std::vector<std::u16string> expected;
  for (int i = 0; i < 60; ++i) {
    const auto& title = pool[random() % pool.size()];
    // A title is expected once, at its first arrival. The check has to come before addAppForTitle,
    // which creates the bucket and would make count() return 1. Sixty draws from eleven titles
    // thus give at most eleven entries.
    if (list->apps().count(title) == 0) expected.push_back(title);
    std::string name = "x";
    name += std::to_string(i);  // GCC 12 warns falsely on "x" + std::string at -O3
    list->addAppForTitle(makeApp(name), title);
  }
  // The reference folds case with lj::toLower, so accented titles and the two-letter "SS" are
  // ordered by the same folding as the rest.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return lj::toLower(a) < lj::toLower(b); });
  EXPECT_EQ(texts(*list), expected);
}

TEST_F(ListContentTest, FilingAddTitleOnAListOutOfOrderSortsItWhole) {
  auto list = LJList::create(ljp::makeRect(0, 0, 50, 400));
  // addApp does not sort, so the list stands at Zoo, Apple when the title arrives. Slotting M into
  // a place would leave Zoo ahead of Apple; the expected result needs a sort of the whole list.
  list->addApp(makeApp("Zoo"));
  list->addApp(makeApp("Apple"));
  list->addTitle(u"M");
  EXPECT_EQ(texts(*list), (std::vector<std::u16string>{u"Apple", u"M", u"Zoo"}));
}

TEST_F(ListContentTest, AddAppEntriesKeepCallOrderAndTakeTheListMode) {
  auto list = LJList::create(ljp::makeRect(0, 0, 150, 120));
  // Set before the entries exist, so the checks below show that a new entry takes the list's mode
  // when it is added.
  list->setMode(LJListModeColumnIconLeft);
  list->addApp(makeApp("Zoo"));
  list->addApp(makeApp("Apple"));
  EXPECT_EQ(texts(*list), (std::vector<std::u16string>{u"Zoo", u"Apple"}));
  for (const auto& entry : list->labels()) {
    EXPECT_EQ(entry->mode(), LJListModeColumnIconLeft);
    EXPECT_TRUE(entry->imageView());
  }
  // Two entries share the height of 120, 60 each, so the second starts at y 60.
  EXPECT_TRUE(frameIs(list->labels()[1]->frame(), {0, 60, 150, 60}));
  // Apps added without a title go into no bucket.
  EXPECT_TRUE(list->apps().empty());
}

TEST_F(ListContentTest, SortOrdersTheEntriesButMovesNothingOnScreen) {
  auto list = LJList::create(ljp::makeRect(0, 0, 150, 80));
  list->addApp(makeApp("Zoo"));
  list->addApp(makeApp("apple"));
  // Keeps the entry itself, because its index changes from 0 to 1 when the list is sorted.
  const auto zoo = list->labels()[0];
  list->sort();
  EXPECT_EQ(texts(*list), (std::vector<std::u16string>{u"apple", u"Zoo"}));
  EXPECT_TRUE(frameIs(zoo->frame(), {0, 0, 150, 40}));
  // sort() reorders labels() alone; the frames follow at the next layout. Two entries in a height
  // of 80 get 40 each, so Zoo moves from y 0 to y 40.
  list->updateLabelSizes();
  EXPECT_TRUE(frameIs(zoo->frame(), {0, 40, 150, 40}));
}

// Entry counts before and after a refill. The second must be above zero, because an empty refill
// keeps the old entries instead of removing them. It must also be at most 14, since 14 × 40 = 560
// still fits the 568-point screen at full entry height.
struct RefillCase {
  const char* name;
  int before;
  int after;
};

class ListRefillTest : public ListContentTest, public ::testing::WithParamInterface<RefillCase> {};

TEST_P(ListRefillTest, ReusesEntriesInPlaceAndRemovesTheSurplus) {
  const auto& c = GetParam();
  auto screen = ljp::View::create(ljp::makeRect(0, 0, 320, 568));
  auto list = LJList::create(ljp::makeRect(55, 0, 150, 0));
  list->setMode(LJListModeColumnIconRight);
  // The list needs a superview before the refill, because its height is fitted against the
  // superview's.
  screen->addSubview(list);
  list->replaceLabelsWith(makeApps("old", c.before));
  // A copy, so it still holds the old entries after the refill changes labels().
  const auto oldEntries = list->labels();
  list->clearSelection();

  const auto apps = makeApps("new", c.after);
  list->replaceLabelsWith(apps);
  ASSERT_EQ(list->labels().size(), static_cast<std::size_t>(c.after));
  for (int i = 0; i < c.after; ++i) {
    EXPECT_EQ(list->labels()[i]->app(), apps[i]);
    // Up to the smaller of the two counts, the same entry objects must carry the new apps. Going
    // from 5 to 3 keeps entries 0 to 2, and going from 1 to 3 keeps entry 0 and makes two more.
    if (i < c.before) {
      EXPECT_EQ(list->labels()[i], oldEntries[i]) << "entry " << i << " was re-created";
    }
    EXPECT_TRUE(frameIs(list->labels()[i]->frame(), {0, 40.0f * i, 150, 40}));
  }
  // Surplus entries must also leave the view tree, not just labels(). From 5 to 3, these are
  // entries 3 and 4.
  for (int i = c.after; i < c.before; ++i)
    EXPECT_FALSE(oldEntries[i]->superview()) << "entry " << i << " stayed";
  // The empty label plus exactly the entries.
  EXPECT_EQ(list->subviews().size(), static_cast<std::size_t>(c.after) + 1);
  EXPECT_TRUE(frameIs(list->frame(), {55, 0, 150, 40.0f * c.after}));
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Counts, ListRefillTest,
                         ::testing::Values(RefillCase{"ShrinkFiveToThree", 5, 3},
                                           RefillCase{"GrowOneToThree", 1, 3}, RefillCase{"SameCount", 4, 4},
                                           RefillCase{"FromNothing", 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListContentTest, RefillEmptyKeepsEntriesForgetsTheTouchAndStillRefits) {
  auto screen = ljp::View::create(ljp::makeRect(0, 0, 320, 568));
  auto list = LJList::create(ljp::makeRect(55, 0, 150, 0));
  list->setMargin({5, 0, 5, 0});
  screen->addSubview(list);
  list->replaceLabelsWith(makeApps("a", 3));
  const auto entries = list->labels();
  // The second entry spans y 40 to 80 in the list, so y 50 lands on it.
  list->touchedAtPoint({10, 50});
  ASSERT_TRUE(list->currentlyTouchedPanel());
  const auto highlighted = list->currentlyTouchedPanel();

  // Puts the list out of place on purpose. The empty refill must bring it back to the top margin
  // of 5 and to 3 × 40 = 120 high, which shows that it still fits the list.
  list->setFrame(ljp::makeRect(55, 300, 150, 10));
  list->replaceLabelsWith({});
  EXPECT_EQ(list->labels(), entries);
  EXPECT_FALSE(list->currentlyTouchedPanel());
  // The entry is forgotten, not recoloured.
  EXPECT_EQ(highlighted->backgroundColor(), highlighted->getHighLightColor());
  EXPECT_TRUE(frameIs(list->frame(), {55, 5, 150, 120}));
  EXPECT_TRUE(frameIs(entries[2]->frame(), {0, 80, 150, 40}));
}

TEST_F(ListContentTest, CapTrimsTheOldestAndShowsTheRest) {
  auto list = LJList::create(ljp::makeRect(0, 0, 150, 200));
  // The list has no superview, so a fitting type would size it against nothing. A fixed type keeps
  // its frame.
  list->setDynamicSizeType(LJListSizeFixed);
  const auto apps = makeApps("r", 5);
  list->setRecents(apps);
  list->setMaxElementCount(3);
  EXPECT_EQ(list->maxElementCount(), 3);
  // The oldest recents come first, so a cap of 3 on five drops apps[0] and apps[1]. Setting the
  // cap also refills the entries from what is left.
  EXPECT_EQ(list->recents(), (std::vector<LJAppPtr>{apps[2], apps[3], apps[4]}));
  ASSERT_EQ(list->labels().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->labels()[i]->app(), apps[i + 2]);

  // Without recents the entries stay, as for any empty refill.
  list->setRecents({});
  list->setMaxElementCount(2);
  EXPECT_EQ(list->labels().size(), 3u);
}

// A negative cap counts as zero and does not mean "no limit".
TEST_F(ListContentTest, CapZeroOrNegativeEmptiesTheRecents) {
  for (std::int32_t cap : {0, -1}) {
    auto list = LJList::create();
    list->setRecents(makeApps("r", 3));
    list->setMaxElementCount(cap);
    EXPECT_TRUE(list->recents().empty()) << cap;
  }
}

TEST_F(ListContentTest, TitleTwiceMakesOneLabelAndTheTopInsetIsThirty) {
  auto list = LJList::create(ljp::makeRect(0, 0, 190, 142.5));
  list->setPadding({12, 1, 2, 3});
  list->setTitle(u"Recent");
  const auto title = list->titleLabel();
  ASSERT_TRUE(title);
  // Puts the top inset back to 12 before the second title. The title must set it to 30 again,
  // neither skipping the step because the label exists nor adding up to 42. The other three insets
  // stay as given.
  list->setPadding({12, 1, 2, 3});
  list->setTitle(u"Favourites");
  EXPECT_EQ(list->titleLabel(), title);
  EXPECT_EQ(std::count(list->subviews().begin(), list->subviews().end(), title), 1);
  EXPECT_EQ(title->text(), u"Favourites");
  EXPECT_EQ(title->name(), "titleLabel");
  EXPECT_EQ(title->textColor(), ljp::Color::darkGray());
  EXPECT_EQ(title->textAlignment(), ljp::kTextAlignmentCenter);
  EXPECT_TRUE(title->adjustsFontSizeToFitWidth());
  EXPECT_EQ(title->frame(), ljp::makeRect(0, 0, 190, 30));
  EXPECT_EQ(list->padding(), (ljp::EdgeInsets{30, 1, 2, 3}));
}

TEST_F(ListContentTest, ColoursFollowTheThemeAtEachCall) {
  lj::test::FlagGuard guard;
  auto list = LJList::create(ljp::makeRect(0, 0, 100, 100));
  // setupColors reads this global when it is called. Changing the flag alone recolours nothing, so
  // the call has to follow each change.
  globalWhiteTheme = true;
  list->setupColors();
  EXPECT_EQ(list->layer().borderWidth, 0.5);
  EXPECT_EQ(list->layer().borderColor, ljp::Color::black().withAlphaComponent(0.15));
  EXPECT_EQ(list->backgroundColor(), ljp::Color::white().withAlphaComponent(0.5));

  // A title made after the colours waits for the next setupColors.
  list->setTitle(u"Recent");
  // No colour at all yet, which is not the same as a clear one.
  EXPECT_EQ(list->titleLabel()->backgroundColor(), std::nullopt);
  list->setupColors();
  EXPECT_EQ(list->titleLabel()->backgroundColor(), ljp::Color::black().withAlphaComponent(0.1));

  globalWhiteTheme = false;
  list->setupColors();
  // The dark theme turns the border off by its width, so the colour left over from the white theme
  // is not drawn.
  EXPECT_EQ(list->layer().borderWidth, 0);
  EXPECT_EQ(list->layer().borderColor, ljp::Color::black().withAlphaComponent(0.15));  // left as it was
  EXPECT_EQ(list->backgroundColor(), ljp::Color::black().withAlphaComponent(0.5));
  EXPECT_EQ(list->titleLabel()->backgroundColor(), ljp::Color::black().withAlphaComponent(0.2));
}

TEST_F(ListContentTest, ModeHandsTheModeToEveryEntryEvenWhenUnchanged) {
  auto list = LJList::create(ljp::makeRect(0, 0, 210, 246.5));
  list->replaceLabelsWith(makeApps("a", 3));
  list->setMode(LJListModeRow);
  for (const auto& entry : list->labels()) EXPECT_EQ(entry->mode(), LJListModeRow);
  // Sets one entry apart while the list's own mode stays Row. A setMode that returned early on an
  // unchanged mode would leave this entry on Letters.
  list->labels()[0]->setMode(LJListModeLetters);
  list->setMode(LJListModeRow);
  EXPECT_EQ(list->labels()[0]->mode(), LJListModeRow);
}

TEST_F(ListContentTest, ClearEmptiesEntriesAndRecentsButKeepsTheRest) {
  auto list = LJList::create(ljp::makeRect(0, 0, 50, 400));
  list->addAppForTitle(makeApp("Mail"), u"M");
  list->setTitle(u"T");
  list->setRecents(makeApps("r", 2));
  list->setMaxElementCount(5);
  // Taken after the cap is set, since that refills the entries from the recents. This is then an
  // entry that clear() has to detach.
  const auto entry = list->labels()[0];
  list->clear();
  EXPECT_TRUE(list->labels().empty());
  EXPECT_TRUE(list->recents().empty());
  EXPECT_FALSE(entry->superview());
  EXPECT_EQ(list->apps().at(u"M").size(), 1u);
  EXPECT_TRUE(list->titleLabel());
  EXPECT_EQ(list->maxElementCount(), 5);
  // The title label survives clear(), so the top inset reserved for it stays too.
  EXPECT_EQ(list->padding().top, 30);
  // A title once filed keeps its bucket, and filing again under it makes no new entry.
  list->addAppForTitle(makeApp("Maps"), u"M");
  EXPECT_TRUE(list->labels().empty());
}

TEST_F(ListContentTest, DescribeAddsTheListFields) {
  auto list = LJList::create(ljp::makeRect(0, 0, 50, 400));
  list->setMargin({5, 1, 6, 2});
  list->setPadding({10, 0, 11, 0});
  list->setIsFrozen(true);
  list->setMaxElementCount(9);
  // Without a superview the empty refill of setMaxElementCount fitted the list to nothing.
  list->setFrame(ljp::makeRect(0, 0, 50, 400));
  list->addAppForTitle(makeApp("Maps", "com.apple.Maps"), u"M");
  list->addAppForTitle(makeApp("Mail", "com.apple.mobilemail"), u"M");
  list->addAppForTitle(makeApp("\xC3\x89t\xC3\xA9", "fr.ete"), u"\u00C9");
  list->setRecents({makeApp("Clock", "com.apple.clock")});

  ljp::Description out;
  list->describe(out);
  ASSERT_TRUE(out.find("frame"));
  EXPECT_FALSE(out.find("subviews"));
  // Mode and size type are written as numbers. The list still has its defaults, so 3 is
  // LJListModeLetters and 0 is LJListSizeFitEntries; renumbering either enum changes the
  // description.
  EXPECT_EQ(std::get<std::int64_t>(out.find("mode")->value()), 3);
  EXPECT_EQ(std::get<std::int64_t>(out.find("dynamicSizeType")->value()), 0);
  EXPECT_EQ(std::get<std::int64_t>(out.find("maxElementCount")->value()), 9);
  EXPECT_TRUE(std::get<bool>(out.find("isFrozen")->value()));
  EXPECT_FALSE(std::get<bool>(out.find("forceHidden")->value()));
  EXPECT_TRUE(std::get<bool>(out.find("startOnRelease")->value()));

  // std::get throws if an item holds another type, so insets written as integers would fail here
  // too.
  auto numbers = [](const ljp::Description* d) {
    std::vector<double> v;
    for (const auto& item : std::get<ljp::Description::Array>(d->value()))
      v.push_back(std::get<double>(item.value()));
    return v;
  };
  // The four values differ from one another, so two swapped sides would show.
  EXPECT_EQ(numbers(out.find("margin")), (std::vector<double>{5, 1, 6, 2}));
  EXPECT_EQ(numbers(out.find("padding")), (std::vector<double>{10, 0, 11, 0}));

  auto strings = [](const ljp::Description* d) {
    std::vector<std::string> v;
    for (const auto& item : std::get<ljp::Description::Array>(d->value()))
      v.push_back(std::get<std::string>(item.value()));
    return v;
  };
  const auto* titles = out.find("titles");
  ASSERT_TRUE(titles);
  EXPECT_EQ(strings(titles->find("M")), (std::vector<std::string>{"com.apple.mobilemail", "com.apple.Maps"}));
  EXPECT_EQ(strings(titles->find("\xC3\x89")), std::vector<std::string>{"fr.ete"});
  EXPECT_EQ(strings(out.find("recents")), std::vector<std::string>{"com.apple.clock"});
  // With no entry touched, the field is present and null, not left out.
  EXPECT_TRUE(out.find("touched")->isNull());

  list->setIsFrozen(false);
  // Subviews: the empty label, the M entry, then the É entry (index 2), which lies second in the strip.
  list->touchedAtPoint({25, 250});
  ljp::Description touched;
  list->describe(touched);
  // The touched entry is given by its index among the subviews, 2, and not by its index in
  // labels(), which is 1.
  EXPECT_EQ(std::get<std::int64_t>(touched.find("touched")->value()), 2);
}

}  // namespace
