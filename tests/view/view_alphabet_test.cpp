// Filing by the user's alphabet: the letters ICU's alphabetic index gives a name in each locale, against the
// first-character filing of the same names; the order of letters and of names within a letter; the letters
// users choose for an application; the user's locale; what counts as one letter.
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "common/LetterIndex.h"
#include "common/Text.h"
#include "list/LJList.h"
#include "platform/base/Utf.h"
#include "view_test_support.h"

namespace lj::test {
namespace {

// Applications made without an identifier all share the default one, which will do where only
// names matter. Tests of chosen letters or hidden applications must pass their own.
LJAppPtr app(std::u16string name, std::u16string identifier = u"com.example.app") {
  return std::make_shared<LJApp>(std::move(name), std::move(identifier), nullptr);
}

// The letters of a strip in the order shown, so comparing the result checks both which letters
// exist and their order.
std::vector<std::u16string> entryTexts(const LJList& list) {
  std::vector<std::u16string> texts;
  for (const auto& entry : list.labels()) texts.push_back(entry->text());
  return texts;
}

// Gives an empty list for a letter the strip lacks, so a misfiled name shows up as a failed match
// instead of an exception from at().
std::vector<std::u16string> namesUnder(const LJList& list, const std::u16string& letter) {
  std::vector<std::u16string> names;
  if (!list.apps().contains(letter)) return names;
  for (const auto& a : list.apps().at(letter)) names.push_back(a->displayName());
  return names;
}

// One name with the letter expected from each filing. In German, "Ärzte" goes under A by the index
// but under Ä by its first character.
struct Named {
  std::u16string name;
  std::u16string byIndex;  // the index's letter
  std::u16string today;    // the first-character filing's letter
};

// The strip holds each letter once however many names share it: the four Japanese names make three
// letters, as two of them go under か.
struct LocaleCase {
  const char* label;
  const char* locale;
  std::vector<Named> names;
  std::vector<std::u16string> strip;  // the strip's letters, in order, by the index
};
// Without this, GoogleTest would print the struct's raw bytes. It is found through the type's
// namespace, so it has to stay in the same one as LocaleCase.
void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.label;
}

class AlphabetTest : public ViewTest {
 protected:
  // A null locale leaves the view with its first-character filing; otherwise the view gets that
  // locale's index. Can return null if no view could be made, so callers assert on the result. A
  // missing index is reported with EXPECT_TRUE because ASSERT_TRUE can't be used in a function
  // that returns a value.
  std::shared_ptr<LJView> viewFilingBy(const char* locale) {
    auto view = makeView();
    if (!view) return view;
    if (locale) {
      auto index = LetterIndex::forLocale(locale);
      EXPECT_TRUE(index) << locale;
      view->setLetterIndex(index, ljp::utf16FromUtf8(locale));
    }
    return view;
  }
};

// AlphabetTest already brings in the fixture base, so only the parameter interface is added here;
// TestWithParam would bring in a second one.
class LocaleTableTest : public AlphabetTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleTableTest, FilesEachNameUnderItsIndexLetterAndTodayUnderItsFirstCharacter) {
  const auto& c = GetParam();
  auto indexed = viewFilingBy(c.locale);
  auto today = viewFilingBy(nullptr);
  ASSERT_TRUE(indexed && today);
  for (const auto& named : c.names) {
    SCOPED_TRACE(ljp::utf8FromUtf16(named.name));
    // The letter is asked for before the application is added, and the name is then looked for
    // under that letter, so the answer and the actual filing must agree.
    EXPECT_EQ(indexed->indexLetterFor(named.name), named.byIndex);
    EXPECT_EQ(today->indexLetterFor(named.name), named.today);
    indexed->addApp(app(named.name));
    today->addApp(app(named.name));
    EXPECT_THAT(namesUnder(*indexed->alphabetPanel(), named.byIndex), ::testing::Contains(named.name));
    EXPECT_THAT(namesUnder(*today->alphabetPanel(), named.today), ::testing::Contains(named.name));
  }
  // Compared once all names are in, as the order of the letters must not depend on the order of
  // adding.
  EXPECT_EQ(entryTexts(*indexed->alphabetPanel()), c.strip);
}

// Strips follow the index's order, not that of the text: "9劃" comes before "13劃", though as
// strings they would sort the other way. "#" comes first, and the Cyrillic, Greek, kana and Hangul
// letters come before the Latin ones. Swedish gives Å, Ä and Ö places of their own after Z, where
// German files Ä under A and Ö under O. The label becomes part of the test's name, which allows no
// hyphen, hence "zhHant" beside the locale "zh-Hant".
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTableTest,
    ::testing::Values(
        LocaleCase{"zh",
                   "zh",
                   {{u"微信", u"W", u"微"},
                    {u"支付宝", u"Z", u"支"},
                    {u"地图", u"D", u"地"},
                    {u"Chrome", u"C", u"C"}},
                   {u"C", u"D", u"W", u"Z"}},
        // Katakana and hiragana of one row share its letter; ICU has no readings of Han characters here.
        LocaleCase{"ja",
                   "ja",
                   {{u"カメラ", u"か", u"カ"},
                    {u"かんたん", u"か", u"か"},
                    {u"Firefox", u"F", u"F"},
                    {u"計算機", u"#", u"計"}},
                   {u"#", u"F", u"か"}},
        LocaleCase{"ko",
                   "ko",
                   {{u"카메라", u"ㅋ", u"카"},
                    {u"쿠팡", u"ㅋ", u"쿠"},
                    {u"네이버", u"ㄴ", u"네"},
                    {u"Chrome", u"C", u"C"}},
                   {u"ㄴ", u"ㅋ", u"C"}},
        LocaleCase{"ru",
                   "ru",
                   {{u"Почта", u"П", u"П"},
                    {u"Telegram", u"T", u"T"},
                    {u"яндекс", u"Я", u"Я"},
                    {u"Авито", u"А", u"А"}},
                   {u"А", u"П", u"Я", u"T"}},
        LocaleCase{"sv",
                   "sv",
                   {{u"Åtta", u"Å", u"Å"},
                    {u"Ärlig", u"Ä", u"Ä"},
                    {u"Ödla", u"Ö", u"Ö"},
                    {u"Zebra", u"Z", u"Z"},
                    {u"Olja", u"O", u"O"}},
                   {u"O", u"Z", u"Å", u"Ä", u"Ö"}},
        LocaleCase{"zhHant",
                   "zh-Hant",
                   {{u"微信", u"13劃", u"微"}, {u"計算機", u"9劃", u"計"}, {u"Chrome", u"C", u"C"}},
                   {u"9劃", u"13劃", u"C"}},
        LocaleCase{"de",
                   "de",
                   {{u"Ärzte", u"A", u"Ä"}, {u"Öffi", u"O", u"Ö"}, {u"Zeit", u"Z", u"Z"}},
                   {u"A", u"O", u"Z"}},
        LocaleCase{"el",
                   "el",
                   {{u"Ωμέγα", u"Ω", u"Ω"}, {u"αλφα", u"Α", u"Α"}, {u"Viber", u"V", u"V"}},
                   {u"Α", u"Ω", u"V"}},
        // Names of an emoji or a symbol alone have no letter in any alphabet.
        LocaleCase{"emojiAndSymbol",
                   "en",
                   {{u"\U0001F600", u"#", u"\U0001F600"}, {u"★", u"#", u"★"}, {u"Mail", u"M", u"M"}},
                   {u"#", u"M"}}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.label); });

TEST_F(AlphabetTest, IndexFilesOutsideNamesUnderTheCatchAllWhateverTheGrouping) {
  // With an index in use the grouping setting must make no difference: a digit, a Han name in a
  // Russian index and an empty name all go to "#" both ways.
  for (bool grouping : {false, true}) {
    auto view = viewFilingBy("ru");
    ASSERT_TRUE(view);
    view->setGroupNonStandardLetters(grouping);
    EXPECT_EQ(view->indexLetterFor(u"1Password"), u"#");
    EXPECT_EQ(view->indexLetterFor(u"微信"), u"#");
    EXPECT_EQ(view->indexLetterFor(u""), u"#");
  }
}

TEST_F(AlphabetTest, NamesWithinALetterFollowTheLocalesCollation) {
  auto german = viewFilingBy("de");
  auto today = viewFilingBy(nullptr);
  ASSERT_TRUE(german && today);
  // Added out of order on purpose, so the order found below is the list's own work. German
  // collation treats Ä as a kind of A and ignores case at first, so the second letters decide: p,
  // r, z.
  for (const auto* name : {u"Azur", u"Ärzte", u"apfel"}) {
    german->addApp(app(name));
    today->addApp(app(name));
  }
  EXPECT_EQ(namesUnder(*german->alphabetPanel(), u"A"),
            (std::vector<std::u16string>{u"apfel", u"Ärzte", u"Azur"}));
  // Today: lower-cased names by code unit, "ä" after "z"; "Ärzte" has a letter of its own.
  EXPECT_EQ(namesUnder(*today->alphabetPanel(), u"A"), (std::vector<std::u16string>{u"apfel", u"Azur"}));

  // Swedish files the same letter after "z".
  auto swedish = viewFilingBy("sv");
  ASSERT_TRUE(swedish);
  // "Orm" is filed under O, so it must be missing from the names under Ö. The other three sort by
  // their second letters: d, g, l.
  for (const auto* name : {u"Öl", u"Ödla", u"Orm", u"Öga"}) swedish->addApp(app(name));
  EXPECT_EQ(namesUnder(*swedish->alphabetPanel(), u"Ö"),
            (std::vector<std::u16string>{u"Ödla", u"Öga", u"Öl"}));
}

TEST_F(AlphabetTest, TheSublistShowsALettersNamesInTheIndexOrder) {
  auto view = viewFilingBy("zh");
  ASSERT_TRUE(view);
  // All four names share W, and they are added in a mixed order, so only sorting by the index can
  // give the order below.
  for (const auto* name : {u"微博", u"Word", u"微信", u"王者荣耀"}) view->addApp(app(name));
  const auto& strip = view->alphabetPanel();
  // 微博 wei bo, 微信 wei xin, 王者 wang zhe; the Latin name among them by its letters.
  EXPECT_EQ(namesUnder(*strip, u"W"), (std::vector<std::u16string>{u"王者荣耀", u"微博", u"微信", u"Word"}));
}

// An empty chosen means that the user chose no letter for the bank. The strip is what should
// remain once Chrome, which goes under C in every case, and the bank are filed.
struct OverrideCase {
  const char* label;
  const char* locale;  // null: the first-character filing
  std::u16string chosen;
  std::vector<std::u16string> strip;
  std::u16string bankUnder;
};
void PrintTo(const OverrideCase& c, std::ostream* os) {
  *os << c.label;
}

class OverrideTest : public AlphabetTest, public ::testing::WithParamInterface<OverrideCase> {};

// A bank's Han name, its Latin-named neighbour and a hidden helper with a chosen letter of its own.
TEST_P(OverrideTest, AChosenLetterWinsOverTheFiling) {
  const auto& c = GetParam();
  auto view = viewFilingBy(c.locale);
  ASSERT_TRUE(view);
  // Neither Q nor X may show up in any expected strip: no application added here has the first
  // identifier, and the one with the second is hidden. A chosen letter alone must not create an
  // entry.
  std::map<std::u16string, std::u16string> letters{{u"com.springboard", u"Q"},
                                                   {u"com.apple.springboard", u"X"}};
  if (!c.chosen.empty()) letters[u"cn.bank"] = c.chosen;
  view->setLetterOverrides(letters);
  view->addApp(app(u"招商银行", u"cn.bank"));
  view->addApp(app(u"Chrome", u"com.google.chrome"));
  view->addApp(app(u"Springboard", u"com.apple.springboard"));  // hidden from the strip
  EXPECT_EQ(entryTexts(*view->alphabetPanel()), c.strip);
  EXPECT_THAT(namesUnder(*view->alphabetPanel(), c.bankUnder), ::testing::Contains(u"招商银行"));
}

// A chosen letter replaces the filing's: the bank goes under Z by the index, but with C chosen it
// joins Chrome and Z is gone. A lower-case "c" joins C and makes no second entry. A letter outside
// the index's labels gets a place by collation, which may be before them (★), after them (ㅋ) or
// between two (Ç after C).
INSTANTIATE_TEST_SUITE_P(
    Overrides, OverrideTest,
    ::testing::Values(OverrideCase{"NoneByIndex", "zh", u"", {u"C", u"Z"}, u"Z"},
                      OverrideCase{"ExistingLetterByIndex", "zh", u"C", {u"C"}, u"C"},
                      OverrideCase{"LowerCaseJoinsTheUpperCaseLetter", "zh", u"c", {u"C"}, u"C"},
                      OverrideCase{"NewLetterAfterTheAlphabet", "zh", u"ㅋ", {u"C", u"ㅋ"}, u"ㅋ"},
                      OverrideCase{"NewLetterBeforeTheAlphabet", "en", u"★", {u"★", u"C"}, u"★"},
                      OverrideCase{"NewLetterBetweenLabels", "en", u"Ç", {u"C", u"Ç"}, u"Ç"},
                      OverrideCase{"NoneToday", nullptr, u"", {u"C", u"招"}, u"招"},
                      OverrideCase{"ExistingLetterToday", nullptr, u"C", {u"C"}, u"C"},
                      OverrideCase{"NewLetterToday", nullptr, u"B", {u"B", u"C"}, u"B"}),
    [](const ::testing::TestParamInfo<OverrideCase>& info) { return std::string(info.param.label); });

TEST_F(AlphabetTest, AnIndexIsMadeOncePerLocaleAndUnknownLocalesHaveNone) {
  auto first = LetterIndex::forLocale("zh-Hant");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->locale(), "zh_Hant");
  // Both spellings must give the very same object, not just an equal one, as the index is shared.
  EXPECT_EQ(LetterIndex::forLocale("zh_Hant"), first);
  // Besides unknown languages these are malformed names: a space, a path, a line break, a bare
  // digit and an overlong tag. Each must give null, not an index for some fallback locale.
  for (const char* bad :
       {"", "xx", "zz-Qqqq", "ja JP", "../ja", "ja\n", "1", "de-DE-x-invalid-but-long-tag-12345"})
    EXPECT_FALSE(LetterIndex::forLocale(bad)) << bad;
  EXPECT_EQ(LetterIndex::availableLocale("sv-SE"), std::optional<std::string>("sv_SE"));
  // The result can hold more than was asked for: the script Hans is filled in for zh_CN.
  EXPECT_EQ(LetterIndex::availableLocale("zh_CN"), std::optional<std::string>("zh_Hans_CN"));
}

// Null means that the variable is unset and "" that it is set but empty; the two are different
// states of the environment.
struct EnvironmentCase {
  const char* label;
  const char* all;
  const char* collate;
  const char* lang;
  const char* expected;
};
void PrintTo(const EnvironmentCase& c, std::ostream* os) {
  *os << c.label;
}

class UserLocaleTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(UserLocaleTest, ComesFromTheFirstVariableSet) {
  const auto& c = GetParam();
  // Sets or clears each variable in every case, because the environment belongs to the process:
  // values left by an earlier case or by the shell would otherwise leak in.
  const auto set = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  set("LC_ALL", c.all);
  set("LC_COLLATE", c.collate);
  set("LANG", c.lang);
  EXPECT_EQ(LetterIndex::userLocale(), c.expected);
}

// LC_ALL comes before LC_COLLATE, which comes before LANG, and an empty value counts as unset. The
// encoding and modifier are cut off, so "sv_SE.UTF-8@euro" gives sv_SE. C and POSIX do count as
// set: they give "en" even when LANG says ru_RU.
INSTANTIATE_TEST_SUITE_P(
    Variables, UserLocaleTest,
    ::testing::Values(EnvironmentCase{"All", "ja_JP.UTF-8", "sv_SE.UTF-8", "de_DE.UTF-8", "ja_JP"},
                      EnvironmentCase{"EmptyAllThenCollate", "", "sv_SE.UTF-8@euro", "de_DE", "sv_SE"},
                      EnvironmentCase{"Lang", nullptr, nullptr, "ru_RU.UTF-8", "ru_RU"},
                      EnvironmentCase{"PosixIsEnglish", "POSIX", nullptr, "ru_RU", "en"},
                      EnvironmentCase{"CIsEnglish", nullptr, "C.UTF-8", "ru_RU", "en"},
                      EnvironmentCase{"NothingIsEnglish", nullptr, nullptr, nullptr, "en"}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.label); });

TEST(OneLetterTest, OneUserPerceivedCharacterThatCanStandAsALetter) {
  // What counts is what the user sees as one character, not the number of code units. A with a
  // combining ring is two units, a flag is two regional indicators, and the family is three emoji
  // held together by two joiners, eight units in all.
  for (const std::u16string good :
       {u"C", u"ㅋ", u"Å", u"A\u030A", u"#", u"\U0001F600", u"\U0001F44D\U0001F3FD",
        u"\U0001F468\u200D\U0001F469\u200D\U0001F467", u"\U0001F1F8\U0001F1EA"}) {
    EXPECT_TRUE(isOneLetter(good)) << ljp::utf8FromUtf16(good);
  }
  for (const std::u16string bad : {u"", u"AB", u"13", u" ", u"\u00A0", u"\n", u"\u200E", u"\u200D", u"\uE000",
                                   u"\xD83D", u"a\xDE00", u"\U0001F600\U0001F600", u"\u0378"}) {
    EXPECT_FALSE(isOneLetter(bad)) << ljp::utf8FromUtf16(bad);
  }
}

}  // namespace
}  // namespace lj::test
