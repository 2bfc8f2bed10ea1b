// Filing applications: index letters, the "#" grouping, the hidden identifiers, favourites, recents, sort and
// the random test entries.
#include <ostream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/Text.h"
#include "list/LJList.h"
#include "view/HiddenIdentifiers.h"
#include "view_test_support.h"

namespace lj::test {
namespace {

// The image is null and the identifier defaults to one shared value, so tests tell records apart
// by pointer or by name.
LJAppPtr app(std::u16string name, std::u16string identifier = u"com.example.app") {
  return std::make_shared<LJApp>(std::move(name), std::move(identifier), nullptr);
}

// Keeps the order in which apps() iterates, so comparing the result with a literal list also
// checks how the titles are sorted.
std::vector<std::u16string> titlesOf(const LJList& list) {
  std::vector<std::u16string> titles;
  for (const auto& [title, apps] : list.apps()) titles.push_back(title);
  return titles;
}

// Reads the entries on display, whereas titlesOf reads the stored groups. Checking both shows that
// the two agree.
std::vector<std::u16string> entryTexts(const LJList& list) {
  std::vector<std::u16string> texts;
  for (const auto& entry : list.labels()) texts.push_back(entry->text());
  return texts;
}

// A name and the title it should be filed under with grouping off and on. The label becomes part
// of the test's name.
struct LetterCase {
  const char* label;
  std::u16string name;
  std::u16string ungrouped;
  std::u16string grouped;
};
void PrintTo(const LetterCase& c, std::ostream* os) {
  *os << c.label;
}

class InsertionTest : public ViewTest {};

class IndexLetterTest : public InsertionTest, public ::testing::WithParamInterface<LetterCase> {};

// Checks the letter from indexLetterFor and then the place where addApp really files the record,
// so the two cannot drift apart. Each grouping setting gets a new view, as the first record would
// otherwise still be in the strip.
TEST_P(IndexLetterTest, FilesUnderTheUpperCasedFirstCharacter) {
  const auto& c = GetParam();
  for (bool grouping : {false, true}) {
    SCOPED_TRACE(grouping ? "grouping on" : "grouping off");
    auto view = makeView();
    ASSERT_TRUE(view);
    view->setGroupNonStandardLetters(grouping);
    const std::u16string& expected = grouping ? c.grouped : c.ungrouped;
    EXPECT_EQ(view->indexLetterFor(c.name), expected);

    auto record = app(c.name);
    view->addApp(record);
    const auto& strip = *view->alphabetPanel();
    ASSERT_EQ(titlesOf(strip), std::vector<std::u16string>{expected});
    // at() throws if the title is absent, so the fatal title check comes first. The size check in
    // turn guards front(), which is undefined on an empty vector.
    ASSERT_EQ(strip.apps().at(expected).size(), 1u);
    EXPECT_EQ(strip.apps().at(expected).front(), record);
    EXPECT_EQ(entryTexts(strip), std::vector<std::u16string>{expected});
  }
}

// Upper-casing comes before grouping, and grouping keeps A to Z and 0 to 9 while the rest go to
// "#". Upper-casing can lengthen the text: the sharp s becomes "SS", a two-character title, and is
// still grouped under "#" although S is a standard letter. In the lone surrogate rows the x ends
// the hex escape, as it is no hex digit.
INSTANTIATE_TEST_SUITE_P(
    Names, IndexLetterTest,
    ::testing::Values(
        LetterCase{"UpperCase", u"Mail", u"M", u"M"}, LetterCase{"LowerCase", u"maps", u"M", u"M"},
        // Root locale: no Turkish dotted capital I.
        LetterCase{"LowerI", u"iTunes", u"I", u"I"}, LetterCase{"Digit", u"1Password", u"1", u"1"},
        LetterCase{"LastDigit", u"9gag", u"9", u"9"}, LetterCase{"AccentedE", u"\u00E9tude", u"\u00C9", u"#"},
        LetterCase{"SharpS", u"\u00DFtra\u00DFe", u"SS", u"#"}, LetterCase{"Space", u" Spaced", u" ", u"#"},
        LetterCase{"Punctuation", u"!Bang", u"!", u"#"}, LetterCase{"Hash", u"#hash", u"#", u"#"},
        LetterCase{"Greek", u"\u03C9mega", u"\u03A9", u"#"},
        LetterCase{"Cyrillic", u"\u044F\u043D\u0434\u0435\u043A\u0441", u"\u042F", u"#"},
        LetterCase{"Han", u"\u5FAE\u4FE1", u"\u5FAE", u"#"},
        // Outside the Basic Multilingual Plane the whole surrogate pair is the character.
        LetterCase{"NonBmp", u"\U0001F600 Smile", u"\U0001F600", u"#"},
        LetterCase{"NonBmpLowerCase", u"\U00010428x", u"\U00010400", u"#"},
        LetterCase{"NonBmpAlone", u"\U0001F3A7", u"\U0001F3A7", u"#"},
        // A malformed name's lone surrogate stays as it is.
        LetterCase{"LoneLeadingSurrogate", u"\xD83Dx", u"\xD83D", u"#"},
        LetterCase{"LoneTrailingSurrogate", u"\xDE00\xD83D", u"\xDE00", u"#"},
        LetterCase{"LeadingSurrogateAtTheEnd", u"\xD83D", u"\xD83D", u"#"},
        LetterCase{"LeftToRightMark", u"\u200EMail", u"\u200E", u"#"},
        // An empty name has no first character; it joins the catch-all title either way.
        LetterCase{"Empty", u"", u"#", u"#"}),
    [](const ::testing::TestParamInfo<LetterCase>& info) { return std::string(info.param.label); });

TEST_F(InsertionTest, NamesDifferingInCaseShareOneLetterEntryInSortedOrder) {
  auto view = makeView();
  ASSERT_TRUE(view);
  auto zebra = app(u"zebra");
  auto apple = app(u"Apple");
  auto avocado = app(u"avocado");
  // Added out of order, with avocado ahead of Apple, so the expected order cannot come from
  // insertion.
  view->addApp(zebra);
  view->addApp(avocado);
  view->addApp(apple);
  const auto& strip = *view->alphabetPanel();
  EXPECT_EQ(entryTexts(strip), (std::vector<std::u16string>{u"A", u"Z"}));
  EXPECT_EQ(strip.apps().at(u"A"), (std::vector<LJAppPtr>{apple, avocado}));
}

TEST_F(InsertionTest, GroupingPutsEveryNonStandardInitialUnderOneEntry) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->setGroupNonStandardLetters(true);
  // Five of the seven names start with something other than A to Z or 0 to 9 and share "#". "2048"
  // goes under "2" and "Mail" under "M".
  for (const auto* name : {u"\u00E9tude", u"\u00DFtra\u00DFe", u" x", u"!", u"\U0001F600", u"Mail", u"2048"})
    view->addApp(app(name));
  const auto& strip = *view->alphabetPanel();
  EXPECT_EQ(titlesOf(strip), (std::vector<std::u16string>{u"#", u"2", u"M"}));
  EXPECT_EQ(strip.apps().at(u"#").size(), 5u);
}

TEST_F(InsertionTest, DifferentEmojiGetDifferentLettersWithoutGrouping) {
  auto view = makeView();
  ASSERT_TRUE(view);
  // In UTF-16 the two emoji are D83D DE00 and D83D DE0E. They share the leading surrogate, so
  // filing by the first code unit would merge them into one group of three instead of groups of
  // two and one.
  for (const auto* name : {u"\U0001F600 Smile", u"\U0001F60E Cool", u"\U0001F600 Grin"})
    view->addApp(app(name));
  const auto& strip = *view->alphabetPanel();
  EXPECT_EQ(titlesOf(strip), (std::vector<std::u16string>{u"\U0001F600", u"\U0001F60E"}));
  EXPECT_EQ(strip.apps().at(u"\U0001F600").size(), 2u);
}

TEST_F(InsertionTest, HiddenTableHasEightyDistinctRowsWithTheSafeModeApplication) {
  const auto& rows = lj::hiddenIdentifiers();
  // The set drops repeats, so the count of 80 is of distinct identifiers. A row added to the table
  // or removed from it means updating this number.
  std::set<std::u16string_view> distinct(rows.begin(), rows.end());
  EXPECT_EQ(distinct.size(), 80u);
  EXPECT_FALSE(distinct.contains(u""));
  EXPECT_TRUE(distinct.contains(lj::kSafeModeApplicationIdentifier));
  EXPECT_TRUE(distinct.contains(u"com.apple.AccountAuthenticationDialog"));
  EXPECT_TRUE(distinct.contains(u"com.apple.WLAccessService"));
  EXPECT_TRUE(distinct.contains(u"com.apple.springboard"));
}

TEST_F(InsertionTest, EveryTableRowIsKeptOutOfTheStrip) {
  auto view = makeView();
  ASSERT_TRUE(view);
  // Each row is copied into an owning string, since app takes a std::u16string. All records have
  // the same name, so a single row let through would show up as a group under H.
  for (const auto& row : lj::hiddenIdentifiers()) view->addApp(app(u"Hidden", std::u16string(row)));
  EXPECT_TRUE(view->alphabetPanel()->apps().empty());
  EXPECT_TRUE(view->alphabetPanel()->labels().empty());
}

TEST_F(InsertionTest, OnlyExactIdentifiersAreHidden) {
  auto view = makeView();
  ASSERT_TRUE(view);
  const std::u16string safeModeLonger = std::u16string(lj::kSafeModeApplicationIdentifier) + u".x";
  // Has to outlive the loop's list, which holds a pointer from c_str(). That call also gives the
  // element the same type as the literals beside it.
  for (const std::u16string identifier :
       {u"com.apple.webapp12", u"com.apple.springboard1", u"com.apple.SpringBoard", u" com.apple.share",
        u"com.apple.shar", safeModeLonger.c_str()}) {
    // The near misses have a suffix, different case, a leading space or a missing last letter. The
    // "Shown " prefix files all six under S, so one count covers them.
    view->addApp(app(u"Shown " + identifier, identifier));
  }
  EXPECT_EQ(view->alphabetPanel()->apps().at(u"S").size(), 6u);
}

// The hidden table is applied by addApp alone. The same record passes through addFavourite and
// addRecent, so hiding an application from the strip does not remove it elsewhere.
TEST_F(InsertionTest, HiddenApplicationsStillReachFavouritesAndRecents) {
  auto view = makeView();
  ASSERT_TRUE(view);
  auto hidden = app(u"Springboard", u"com.apple.springboard");
  view->addApp(hidden);
  view->addFavourite(hidden);
  view->addRecent(hidden);
  EXPECT_TRUE(view->alphabetPanel()->apps().empty());
  ASSERT_EQ(view->favouritesPanel()->labels().size(), 1u);
  EXPECT_EQ(view->favouritesPanel()->labels()[0]->app(), hidden);
  ASSERT_EQ(view->recentPanel()->labels().size(), 1u);
  EXPECT_EQ(view->recentPanel()->labels()[0]->app(), hidden);
  EXPECT_EQ(view->recentPanel()->recents(), std::vector<LJAppPtr>{hidden});
}

TEST_F(InsertionTest, SortOrdersFavouritesOnly) {
  auto view = makeView();
  ASSERT_TRUE(view);
  // Mixed case shows which comparison sort uses. By code units "Cherry" would come first, as
  // capitals precede small letters, but the expected order is apple, banana, Cherry.
  std::vector<LJAppPtr> apps{app(u"banana"), app(u"Cherry"), app(u"apple")};
  for (const auto& a : apps) {
    view->addApp(a);
    view->addFavourite(a);
    view->addRecent(a);
  }
  view->sort();
  EXPECT_EQ(entryTexts(*view->favouritesPanel()),
            (std::vector<std::u16string>{u"apple", u"banana", u"Cherry"}));
  // The recents panel keeps the order of the calls, in its entries and in its own record.
  EXPECT_EQ(entryTexts(*view->recentPanel()), (std::vector<std::u16string>{u"banana", u"Cherry", u"apple"}));
  EXPECT_EQ(view->recentPanel()->recents(), apps);
  EXPECT_TRUE(view->alphabetPanelSublist()->labels().empty());
}

// Null is accepted by all three calls and must leave neither an entry nor a record in recents.
TEST_F(InsertionTest, AbsentRecordsAreIgnored) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->addApp(nullptr);
  view->addFavourite(nullptr);
  view->addRecent(nullptr);
  EXPECT_TRUE(view->alphabetPanel()->labels().empty());
  EXPECT_TRUE(view->favouritesPanel()->labels().empty());
  EXPECT_TRUE(view->recentPanel()->labels().empty());
  EXPECT_TRUE(view->recentPanel()->recents().empty());
}

TEST_F(InsertionTest, RandomAppsAddTwoHundredEntriesUnderLowerCaseTitles) {
  auto view = makeView();
  ASSERT_TRUE(view);
  // A normal application under the capital M shows that the random entries stay apart from it,
  // even those titled with a small m.
  view->addApp(app(u"Mail"));
  // Runs the action by its name through perform, which returns true for it. The next test calls
  // the method directly.
  EXPECT_TRUE(view->perform("ADD_RANDOM_APPS", {}));

  std::size_t testEntries = 0;
  for (const auto& [title, apps] : view->alphabetPanel()->apps()) {
    if (title == u"M") continue;
    // Fatal, because title[0] is read next and a longer title could hide a wrong character after
    // the first.
    ASSERT_EQ(title.size(), 1u);
    EXPECT_GE(title[0], u'a');
    EXPECT_LE(title[0], u'z');
    for (const auto& a : apps) {
      EXPECT_EQ(a->displayIdentifier(), u"com.test.app");
      EXPECT_EQ(a->displayName(), title + u"_testApp");
      EXPECT_EQ(a->image(), nullptr);  // no resources folder here, so no "icon" image
    }
    testEntries += apps.size();
  }
  EXPECT_EQ(testEntries, 200u);
  // At most 26 small letters plus the existing M. It is an upper bound because 200 random draws
  // need not reach all letters.
  EXPECT_LE(view->alphabetPanel()->labels().size(), 27u);
  EXPECT_EQ(view->alphabetPanel()->apps().at(u"M").size(), 1u);
}

TEST_F(InsertionTest, RandomAppsReachEveryLetter) {
  auto view = makeView();
  ASSERT_TRUE(view);
  // 2,000 uniform draws miss one of 26 letters with a probability far below 1e-30.
  for (int i = 0; i < 10; ++i) view->ADD_RANDOM_APPS();
  const auto& apps = view->alphabetPanel()->apps();
  EXPECT_EQ(apps.size(), 26u);
  // Adding up the groups shows that repeated calls add to the existing ones and neither replace
  // nor drop earlier entries, although all records share one identifier.
  std::size_t total = 0;
  for (const auto& [title, bucket] : apps) total += bucket.size();
  EXPECT_EQ(total, 2000u);
}

}  // namespace
}  // namespace lj::test
