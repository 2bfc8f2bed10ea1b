// The settings tool knows the launcher's settings: it lists them, checks what is set against them, finds
// applications by name or identifier, and says exactly why a store cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "ChildProcess.h"
#include "Files.h"
#include "PythonPlist.h"
#include "TempDir.h"
#include "platform/store/PropertyList.h"

namespace {

using lj::test::ProcessResult;

// Each call of prefs is a new process, so the store file is all that carries over from one to the
// next. No --force is added here, unlike in PrefsStoreFormTest, so keys and values go through the
// tool's checks unless a test passes it.
class PrefsKeysTest : public ::testing::Test {
 protected:
  ProcessResult prefs(std::vector<std::string> args) {
    args.insert(args.begin(), {LJ_PREFS_BINARY, "--prefs", store});
    return lj::test::runProcess(args);
  }
  lj::test::TempDir dir;
  std::string store = dir.file("prefs.plist");
};

TEST_F(PrefsKeysTest, KeysListsEverySettingTheLauncherReads) {
  const auto keys = prefs({"keys"});
  EXPECT_EQ(keys.exitStatus, 0);
  // Each entry is the start of a line: key, type and, where the test pins it, the default. An
  // entry that ends after its type accepts whatever default follows.
  for (const char* name :
       {"favouritesGridMode\tint\t4\t", "recentsGridMode\tint\t4\t", "favouritesHidden\tbool\t",
        "recentsHidden\tbool\t", "showCursor\tbool\t", "showClose\tbool\t", "sideMode\tint\t0\t",
        "useLegacyBlur\tbool\tfalse\t", "useLightBlur\tbool\tfalse\t", "useAnimation\tbool\tfalse\t",
        "whiteTheme\tbool\t", "showBundleIdentifiers\tbool\t", "groupNonStandardLetters\tbool\tfalse\t",
        "letterIndex\tstring\tempty\t", "LJBlacklist-<ID>\tbool\t", "LJFavourite-<ID>\tbool\t",
        "LJLetter-<ID>\tstring\t", "LJRecents\tarray of strings\t"}) {
    // The newline put before both strings ties the match to the start of a line, the first line
    // included, so a key cannot match as the tail of a longer one.
    EXPECT_NE(("\n" + keys.out).find(std::string("\n") + name), std::string::npos) << name;
  }
  // As many lines as there are names above, so a setting the tool lists beyond these fails here. A
  // new setting needs both the list and this number changed.
  EXPECT_EQ(std::count(keys.out.begin(), keys.out.end(), '\n'), 18);
  // The index's meaning says what becomes of names outside the alphabet.
  EXPECT_NE(keys.out.find("under # whatever groupNonStandardLetters says"), std::string::npos);
}

TEST_F(PrefsKeysTest, BadKeysAndValuesAreRefusedLeavingTheStoreByteForByte) {
  // Gives the store real content, so that the comparisons below would show a refused command that
  // rewrote or emptied it.
  ASSERT_EQ(prefs({"set", "sideMode", "int", "1"}).exitStatus, 0);
  const std::string before = lj::test::readFile(store);
  // Covers an unknown key, a wrong type for a fixed key and for one made from an identifier, text
  // that does not parse, and an application that is not in the catalogue. 1e-400 is well formed
  // but lies below the smallest double, about 4.9e-324, and must not be stored as 0.
  const struct {
    std::vector<std::string> args;
    const char* words;
  } cases[] = {
      {{"set", "sideMod", "int", "2"}, "known keys: favouritesGridMode"},
      {{"set", "sideMode", "bool", "true"}, "sideMode takes int values"},
      {{"set", "whiteTheme", "int", "1"}, "whiteTheme takes bool values"},
      {{"set", "LJFavourite-com.a", "string", "yes"}, "takes bool values"},
      {{"set", "LJRecents", "string", "com.a"}, "takes array of strings values"},
      {{"set", "sideMode", "int", "two"}, "not a int value"},
      {{"set", "sideMode", "real", "1e-400"}, "not a real value"},
      {{"--catalogue", "demo", "favourite", "No Such App", "on"}, "no application in the demo catalogue"},
  };
  for (const auto& c : cases) {
    const auto result = prefs(c.args);
    EXPECT_EQ(result.exitStatus, 2) << c.words;
    EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
    EXPECT_EQ(lj::test::readFile(store), before) << c.words;
  }
  // --force lets through an unknown key, the kind of thing refused in the first case.
  EXPECT_EQ(prefs({"--force", "set", "note", "string", "x"}).exitStatus, 0);
  EXPECT_EQ(prefs({"get", "note"}).out, "x\n");
}

// The values the launcher tells apart are the ones a setting takes; --force writes any other, which the
// launcher reads as it always has (sideMode 7 acts as 0).
TEST_F(PrefsKeysTest, SettingsWithARangeRefuseValuesOutsideItUnlessForced) {
  // 4294967296 is 2 to the power 32: cut to 32 bits it would be 0 and pass as a valid sideMode, so
  // the range has to be checked on the wider number.
  const struct {
    const char* key;
    const char* value;
    const char* refusal;  // nullptr: taken
  } cases[] = {
      {"sideMode", "0", nullptr},
      {"sideMode", "2", nullptr},
      {"sideMode", "3", "sideMode takes 0 to 2, not 3"},
      {"sideMode", "-1", "sideMode takes 0 to 2, not -1"},
      {"sideMode", "4294967296", "sideMode takes 0 to 2, not 4294967296"},
      {"favouritesGridMode", "0", nullptr},
      {"favouritesGridMode", "4", nullptr},
      {"favouritesGridMode", "5", "favouritesGridMode takes 0 to 4, not 5"},
      {"recentsGridMode", "3", nullptr},
      {"recentsGridMode", "-2", "recentsGridMode takes 0 to 4, not -2"},
  };
  for (const auto& c : cases) {
    const std::string before = lj::test::readFile(store);
    const auto result = prefs({"set", c.key, "int", c.value});
    if (!c.refusal) {
      EXPECT_EQ(result.exitStatus, 0) << c.key << " " << c.value << ": " << result.err;
      EXPECT_EQ(prefs({"get", c.key}).out, std::string(c.value) + "\n");
      continue;
    }
    EXPECT_EQ(result.exitStatus, 2) << c.refusal;
    // The whole message is compared, so the reason, the hint about --force and the pointer to the
    // help must be all there is.
    EXPECT_EQ(result.err, std::string("letterjump-prefs: ") + c.refusal +
                              " (--force writes it anyway)\nTry 'letterjump-prefs --help'.\n");
    EXPECT_EQ(lj::test::readFile(store), before) << c.refusal;
    // The same change now goes through, and reading it back shows the value stored as given,
    // neither clamped nor cut short.
    const auto forced = prefs({"--force", "set", c.key, "int", c.value});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(prefs({"get", c.key}).out, std::string(c.value) + "\n");
  }
}

TEST_F(PrefsKeysTest, EveryFiniteRealIsTaken) {
  // The first two are subnormal, for which strtod may report a range error although a double can
  // hold them. The others are the smallest normal magnitude, here negative, and the largest finite
  // double.
  for (const char* text : {"1e-320", "4.9e-324", "-2.2250738585072014e-308", "1.7976931348623157e308"}) {
    ASSERT_EQ(prefs({"--force", "set", "r", "real", text}).exitStatus, 0) << text;
    // Compares the numbers and not their text, so the tool may print any form that reads back to
    // the same double.
    EXPECT_EQ(std::strtod(prefs({"get", "r"}).out.c_str(), nullptr), std::strtod(text, nullptr)) << text;
  }
  // 1e999 overflows a double. --force lifts the checks on keys and ranges, but the value still has
  // to be one of its type.
  EXPECT_EQ(prefs({"--force", "set", "r", "real", "1e999"}).exitStatus, 2);
}

// Two of the applications have names that differ only in case, so "Notes" fits both and only an
// identifier tells them apart.
TEST_F(PrefsKeysTest, ApplicationsAreFoundByNameOrIdentifier) {
  const std::string catalogue = dir.file("apps.plist");
  const auto made = lj::test::runPython(R"(
apps = [{'identifier': 'org.example.mail', 'name': 'Mail'},
        {'identifier': 'org.example.notes', 'name': 'Notes'},
        {'identifier': 'org.other.notes', 'name': 'notes'}]
open(sys.argv[1], 'wb').write(plistlib.dumps(apps))
)",
                                        {catalogue});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const auto byName = prefs({"--catalogue", catalogue, "favourite", "mail", "on"});
  EXPECT_EQ(byName.exitStatus, 0) << byName.err;
  EXPECT_EQ(byName.out, "favourite on: Mail (org.example.mail)\n");
  // The catalogue is given here as one word with "=", where the run above gave it as two; both
  // spellings must work.
  const auto byId = prefs({"--catalogue=" + catalogue, "hide", "org.other.notes", "on"});
  EXPECT_EQ(byId.out, "hidden on: notes (org.other.notes)\n");

  const std::string before = lj::test::readFile(store);
  // An ambiguous name is refused with the identifiers to choose from, and neither application is
  // changed.
  const auto ambiguous = prefs({"--catalogue", catalogue, "hide", "Notes", "on"});
  EXPECT_EQ(ambiguous.exitStatus, 2);
  EXPECT_NE(ambiguous.err.find("org.example.notes org.other.notes"), std::string::npos) << ambiguous.err;
  EXPECT_EQ(lj::test::readFile(store), before);

  // With --force, an identifier that the catalogue does not hold is taken as it stands, and its
  // key is written too.
  const auto forced = prefs({"--catalogue", catalogue, "--force", "hide", "com.elsewhere", "on"});
  EXPECT_EQ(forced.exitStatus, 0);
  const auto read = ljp::PropertyListFile::readDictionary(store);
  ASSERT_TRUE(read);
  // favourite writes under LJFavourite- and hide under LJBlacklist-, each followed by the
  // identifier even where a name was typed.
  EXPECT_TRUE(read->get(u"LJFavourite-org.example.mail")->boolValue());
  EXPECT_TRUE(read->get(u"LJBlacklist-org.other.notes")->boolValue());
  EXPECT_TRUE(read->get(u"LJBlacklist-com.elsewhere")->boolValue());
}

TEST_F(PrefsKeysTest, TheLetterIndexAndChosenLettersAreChecked) {
  // Hyphens and underscores are both accepted, and get shows that the text is stored as typed and
  // not brought to one form.
  for (const char* locale : {"ja", "zh-Hant", "sv_SE", "locale", ""}) {
    const auto set = prefs({"set", "letterIndex", "string", locale});
    EXPECT_EQ(set.exitStatus, 0) << locale << ": " << set.err;
    EXPECT_EQ(prefs({"get", "letterIndex"}).out, std::string(locale) + "\n");
  }
  const std::string catalogue = dir.file("apps.plist");
  const auto made = lj::test::runPython(R"(
apps = [{'identifier': 'kr.coupang', 'name': '\ucfe0\ud321'}]
open(sys.argv[1], 'wb').write(plistlib.dumps(apps))
)",
                                        {catalogue});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const auto chosen = prefs({"--catalogue", catalogue, "letter", "\xEC\xBF\xA0\xED\x8C\xA1", "\xE3\x85\x8B"});
  EXPECT_EQ(chosen.exitStatus, 0) << chosen.err;
  EXPECT_EQ(chosen.out, "letter \xE3\x85\x8B: \xEC\xBF\xA0\xED\x8C\xA1 (kr.coupang)\n");
  EXPECT_EQ(prefs({"get", "LJLetter-kr.coupang"}).out, "\xE3\x85\x8B\n");

  // Taken once the letter is stored, so the comparisons below also show that a refused letter
  // leaves the earlier choice in place.
  const std::string before = lj::test::readFile(store);
  // A letter is checked on both ways in: the letter command and a plain set of the LJLetter- key
  // refuse with the same words. Two letters, a space and an empty argument all count as not one
  // letter.
  const struct {
    std::vector<std::string> args;
    const char* words;
  } refused[] = {
      {{"set", "letterIndex", "string", "xx-Nowhere"}, "not a locale ICU knows"},
      {{"set", "letterIndex", "string", "../ja"}, "not a locale ICU knows"},
      {{"set", "letterIndex", "int", "3"}, "letterIndex takes string values"},
      {{"--catalogue", catalogue, "letter", "kr.coupang", "AB"}, "not one letter"},
      {{"--catalogue", catalogue, "letter", "kr.coupang", " "}, "not one letter"},
      {{"--catalogue", catalogue, "letter", "kr.coupang", ""}, "not one letter"},
      {{"--catalogue", catalogue, "letter", "No Such App", "C"}, "no application in the"},
      {{"set", "LJLetter-kr.coupang", "string", "CD"}, "not one letter"},
  };
  for (const auto& c : refused) {
    const auto result = prefs(c.args);
    EXPECT_EQ(result.exitStatus, 2) << c.words;
    EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
    EXPECT_EQ(lj::test::readFile(store), before) << c.words;
  }

  // "off" removes the key and does not store the word: get then exits with 1, the status for a key
  // that is not there, where a refused command gives 2.
  const auto off = prefs({"--catalogue", catalogue, "letter", "kr.coupang", "off"});
  EXPECT_EQ(off.exitStatus, 0) << off.err;
  EXPECT_EQ(off.out, "letter off: \xEC\xBF\xA0\xED\x8C\xA1 (kr.coupang)\n");
  EXPECT_EQ(prefs({"get", "LJLetter-kr.coupang"}).exitStatus, 1);
}

TEST_F(PrefsKeysTest, UnreadableStoresAreNamedForWhatTheyAre) {
  // A FIFO must neither hang the tool nor the lock it takes for a change.
  ASSERT_EQ(::mkfifo(store.c_str(), 0644), 0);
  // Opening a FIFO can block until something opens its other end. One command that reads and one
  // that writes are tried, as a change also takes a lock. The status is 1 and not 2, because the
  // command itself is well formed.
  for (const auto& args : std::vector<std::vector<std::string>>{{"list"}, {"set", "sideMode", "int", "1"}}) {
    const auto result = prefs(args);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
  }
  ::unlink(store.c_str());
  // A folder in the store's place gets the same answer as the FIFO.
  std::filesystem::create_directory(store);
  EXPECT_NE(prefs({"list"}).err.find("not a regular file"), std::string::npos);
  std::filesystem::remove(store);
  // 2 << 20 is 2097152 bytes, twice the limit in the message. Spaces are no property list either,
  // so this also shows that the size is what gets reported.
  lj::test::writeFile(store, std::string(2 << 20, ' '));
  EXPECT_NE(prefs({"list"}).err.find("too large (over 1048576 bytes)"), std::string::npos);
}

}  // namespace
