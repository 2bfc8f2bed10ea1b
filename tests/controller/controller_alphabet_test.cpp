// The fill with filing by an alphabet: the letters users choose for applications, read from the store and
// checked; the Latin spellings kept with the records.
#include <algorithm>

#include "LauncherHarness.h"
#include "common/Text.h"

namespace {

using lj::test::LauncherHarness;

// Keeps the order of the strip's entries, so comparing the result checks the sorting as well as
// which letters are present.
std::vector<std::u16string> stripLetters(const std::shared_ptr<LJView>& view) {
  std::vector<std::u16string> letters;
  for (const auto& entry : view->alphabetPanel()->labels()) letters.push_back(entry->text());
  return letters;
}

// Searches the strip's buckets by identifier. Null means the application was filed under no
// letter, as happens to a hidden one.
LJAppPtr filedRecord(const std::shared_ptr<LJView>& view, const std::u16string& identifier) {
  for (const auto& [title, bucket] : view->alphabetPanel()->apps())
    for (const auto& app : bucket)
      if (app->displayIdentifier() == identifier) return app;
  return nullptr;
}

// Counts lines, not occurrences: a line holding the word twice adds one.
std::size_t linesNaming(const std::vector<std::string>& logs, const std::string& word) {
  return static_cast<std::size_t>(std::count_if(
      logs.begin(), logs.end(), [&](const auto& line) { return line.find(word) != std::string::npos; }));
}

// The catalogue mixes Han, Cyrillic and Katakana names with one ASCII name, so both the names that
// need a Latin spelling and one that does not are filled together.
class AlphabetFillTest : public LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    catalogue->add(u"com.tencent.xin", u"微信");
    catalogue->add(u"ru.russianpost", u"Почта");
    catalogue->add(u"jp.camera", u"カメラ");
    catalogue->add(u"com.google.chrome", u"Chrome");
    catalogue->add(u"cn.bank", u"招商银行");
  }
};

TEST_F(AlphabetFillTest, LatinSpellingsAreWorkedOutAtFillWhileAnAlphabetIsInUse) {
  writePrefsWithPython("{'letterIndex': 'zh'}");
  startUp();
  activate();
  // Calls view() each time, so it follows the overlay through the reopening below. A missing
  // record gives a marker text, which cannot be mistaken for the empty spelling of a filed one.
  // Lower-casing keeps the checks independent of the capitals used.
  const auto latin = [&](const std::u16string& identifier) {
    const auto record = filedRecord(view(), identifier);
    return record ? lj::toLower(record->latinName()) : u"(not filed)";
  };
  // Only the opening letters are compared here and in the next two lines, which leaves the rest of
  // the transliteration free.
  EXPECT_TRUE(latin(u"com.tencent.xin").starts_with(u"wei")) << ljp::utf8FromUtf16(latin(u"com.tencent.xin"));
  EXPECT_TRUE(latin(u"ru.russianpost").starts_with(u"poc")) << ljp::utf8FromUtf16(latin(u"ru.russianpost"));
  EXPECT_TRUE(latin(u"jp.camera").starts_with(u"kame")) << ljp::utf8FromUtf16(latin(u"jp.camera"));
  EXPECT_EQ(latin(u"com.google.chrome"), u"");  // ASCII already
  // Never shown: the entries show the names.
  for (const auto& entry : view()->alphabetPanel()->labels()) EXPECT_NE(entry->text(), u"wei xin");

  // Without an alphabet, none is worked out.
  writePrefsWithPython("{}");
  // The overlay must be closed first. Activating while it is shown keeps the existing view, whose
  // records still carry the spellings from the earlier fill.
  deactivate();
  activate();
  EXPECT_EQ(latin(u"com.tencent.xin"), u"");
  EXPECT_EQ(latin(u"jp.camera"), u"");
}

struct StoredLetterCase {
  const char* label;
  const char* store;  // a Python dict literal
  // The strip's letters in the expected order, left to right as listed.
  std::vector<std::u16string> strip;
  // How many log lines should mention a letter key. Valid choices expect 0, and so does a choice
  // for a hidden application.
  std::size_t logLines;
};
void PrintTo(const StoredLetterCase& c, std::ostream* os) {
  *os << c.label;
}

class StoredLetterTest : public AlphabetFillTest, public ::testing::WithParamInterface<StoredLetterCase> {};

// In BadValues four stored values are unusable: two letters, a number, a space and an empty
// string. The strip stays as in None, #, C, W, Z, and 4 lines are logged, one for each. In
// ByFirstCharacter the stored lower-case p is filed under P. In OnAHiddenApplication the Q never
// appears and Z goes too, since its one application is hidden.
TEST_P(StoredLetterTest, ChosenLettersWinAndBadOnesAreIgnoredWithOneLogLine) {
  const auto& c = GetParam();
  // The store has to be in place before the activation, which is when the letters are read.
  writePrefsWithPython(c.store);
  startUp();
  activate();
  EXPECT_EQ(stripLetters(view()), c.strip);
  EXPECT_EQ(linesNaming(logs, "LJLetter-"), c.logLines);
}

// By pinyin: 微信 W, 招商银行 Z, Chrome C; Почта and カメラ under "#".
INSTANTIATE_TEST_SUITE_P(
    Store, StoredLetterTest,
    ::testing::Values(
        StoredLetterCase{"None", "{'letterIndex': 'zh'}", {u"#", u"C", u"W", u"Z"}, 0},
        StoredLetterCase{
            "OntoAnExistingLetter", "{'letterIndex': 'zh', 'LJLetter-cn.bank': 'C'}", {u"#", u"C", u"W"}, 0},
        StoredLetterCase{"OntoANewLetter",
                         "{'letterIndex': 'zh', 'LJLetter-ru.russianpost': 'P'}",
                         {u"#", u"C", u"P", u"W", u"Z"},
                         0},
        StoredLetterCase{"ByFirstCharacter",
                         "{'LJLetter-cn.bank': 'B', 'LJLetter-ru.russianpost': 'p'}",
                         {u"B", u"C", u"P", u"カ", u"微"},
                         0},
        StoredLetterCase{"OnAHiddenApplication",
                         "{'letterIndex': 'zh', 'LJLetter-cn.bank': 'Q', 'LJBlacklist-cn.bank': True}",
                         {u"#", u"C", u"W"},
                         0},
        StoredLetterCase{"BadValues",
                         "{'letterIndex': 'zh', 'LJLetter-cn.bank': 'AB', 'LJLetter-com.tencent.xin': 7,"
                         " 'LJLetter-jp.camera': ' ', 'LJLetter-com.google.chrome': ''}",
                         {u"#", u"C", u"W", u"Z"},
                         4}),
    [](const ::testing::TestParamInfo<StoredLetterCase>& info) { return std::string(info.param.label); });

}  // namespace
