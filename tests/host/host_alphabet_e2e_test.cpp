// Filing by the user's alphabet from end to end: the settings tool stores the setting and a chosen letter,
// the host shows the strip's letters in its dump; values another program stored that the launcher cannot use
// leave today's letters, with one log line each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "DumpQueries.h"
#include "HostRun.h"
#include "PythonPlist.h"
#include "TempDir.h"

namespace {

using lj::test::Json;

// A Python literal, so the backslashes are doubled to leave the escapes for Python to decode. The
// names mix Chinese, Latin, katakana and an emoji, and all six begin with different characters.
constexpr const char* kCatalogue =
    "[{'identifier': 'com.tencent.xin', 'name': '\\u5fae\\u4fe1'},"
    " {'identifier': 'com.alipay', 'name': '\\u652f\\u4ed8\\u5b9d'},"
    " {'identifier': 'com.autonavi', 'name': '\\u5730\\u56fe'},"
    " {'identifier': 'com.google.chrome', 'name': 'Chrome'},"
    " {'identifier': 'jp.camera', 'name': '\\u30ab\\u30e1\\u30e9'},"
    " {'identifier': 'com.example.smile', 'name': '\\U0001F600'}]";

// The tool and the host run as separate processes and share only the catalogue and preferences
// files, so a setting made by one has to be stored before the other can show it.
class HostAlphabetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!lj::test::pythonAvailable()) GTEST_SKIP() << "needs python3";
    const auto written = lj::test::writePlistWithPython(kCatalogue, catalogue);
    ASSERT_EQ(written.exitStatus, 0) << written.err;
  }
  // Puts the binary and both paths in front of the given words, so a test passes only the command.
  // The preferences path is the same one that the host is started with.
  lj::test::ProcessResult prefsTool(std::vector<std::string> args) {
    args.insert(args.begin(), {LJ_PREFS_BINARY, "--prefs", prefs, "--catalogue", catalogue});
    return lj::test::runProcess(args);
  }
  lj::test::HostOutput activateAndDump() {
    auto run =
        lj::test::runHost("activate\ndump\n", {"--catalogue", catalogue, "--prefs", prefs}, dir.path());
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // reported here and its output still goes back to the caller.
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return run;
  }
  // The strip's letters top to bottom, and the identifiers under each.
  static std::vector<std::pair<std::string, std::vector<std::string>>> strip(
      const lj::test::HostOutput& run) {
    // Without a dump or a panel the result stays empty, so a comparison with expected letters
    // fails instead of reading something that is not there.
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    const auto dumps = run.dumps();
    if (dumps.empty()) return out;
    const Json* panel = lj::test::findInDump(dumps[0], "alphabetPanel");
    if (!panel) return out;
    std::vector<std::pair<double, std::string>> entries;
    // Only the `LJPanel` subviews are taken as letters. Each is paired with its vertical position,
    // so the order of the subviews in the dump does not matter.
    for (const auto& view : (*panel)["subviews"])
      if (view["class"] == "LJPanel") entries.emplace_back(view["frame"][1].get<double>(), view["text"]);
    // Pairs sort by position first, which gives top to bottom, and by letter where two positions
    // are equal.
    std::sort(entries.begin(), entries.end());
    for (const auto& [y, letter] : entries)
      out.emplace_back(letter, (*panel)["titles"][letter].get<std::vector<std::string>>());
    return out;
  }
  using Strip = std::vector<std::pair<std::string, std::vector<std::string>>>;

  lj::test::TempDir dir;
  std::string catalogue = dir.file("catalogue.plist");
  std::string prefs = dir.file("prefs.plist");
};

TEST_F(HostAlphabetTest, TheToolsSettingFilesTheStripByPinyinAndAChosenLetterWins) {
  // Nothing has been written to the preferences yet, so this run shows the letters without any
  // setting.
  const auto today = activateAndDump();
  EXPECT_EQ(strip(today).size(), 6u);  // one letter per first character

  const auto set = prefsTool({"set", "letterIndex", "string", "zh"});
  ASSERT_EQ(set.exitStatus, 0) << set.err;
  const auto byPinyin = activateAndDump();
  // The pinyin initials of the three Chinese names give D, W and Z. The katakana name and the
  // emoji have none and share "#", which stands first. Within it the smile precedes the camera,
  // although the catalogue lists them the other way round.
  EXPECT_EQ(strip(byPinyin), (Strip{{"#", {"com.example.smile", "jp.camera"}},
                                    {"C", {"com.google.chrome"}},
                                    {"D", {"com.autonavi"}},
                                    {"W", {"com.tencent.xin"}},
                                    {"Z", {"com.alipay"}}}));
  // The list of log lines is compared whole, so a usable setting must add no line of its own.
  EXPECT_TRUE(byPinyin.logs() == std::vector<std::string>({"init letterjump", "activator letterjump"}));

  // The bytes are the UTF-8 form of com.alipay's name in the catalogue, so the application is
  // picked by name here and by identifier further down. The lower-case letter shows in the strip
  // as "A".
  const auto chosen = prefsTool({"letter", "\xE6\x94\xAF\xE4\xBB\x98\xE5\xAE\x9D", "a"});
  ASSERT_EQ(chosen.exitStatus, 0) << chosen.err;
  // Z disappears because its only application has moved to A, and the other entries stay as they
  // were.
  EXPECT_EQ(strip(activateAndDump()), (Strip{{"#", {"com.example.smile", "jp.camera"}},
                                             {"A", {"com.alipay"}},
                                             {"C", {"com.google.chrome"}},
                                             {"D", {"com.autonavi"}},
                                             {"W", {"com.tencent.xin"}}}));
  // Turning the letter off brings back the pinyin filing, so the strip must equal the one seen
  // before the choice.
  ASSERT_EQ(prefsTool({"letter", "com.alipay", "off"}).exitStatus, 0);
  EXPECT_EQ(strip(activateAndDump()), strip(byPinyin));
}

TEST_F(HostAlphabetTest, ValuesStoredByAnotherProgramThatCannotBeUsedLeaveTodaysLettersWithOneLogLineEach) {
  const auto today = activateAndDump();
  // Each store spoils both settings, in different ways: first a number for the index and two
  // characters for a letter, then an unknown index name and a number for a letter.
  for (const char* store : {"{'letterIndex': 42, 'LJLetter-com.alipay': 'AB'}",
                            "{'letterIndex': 'xx-Nowhere', 'LJLetter-com.alipay': 7}"}) {
    SCOPED_TRACE(store);
    const auto written = lj::test::writePlistWithPython(store, prefs);
    ASSERT_EQ(written.exitStatus, 0) << written.err;
    const auto run = activateAndDump();
    EXPECT_EQ(strip(run), strip(today));
    const auto logs = run.logs();
    // Matching by prefix leaves the rest of the message free. The count must be exactly one, so
    // both silence and a repeated complaint fail.
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.starts_with("letterIndex"); }),
              1);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.starts_with("LJLetter-com.alipay"); }),
              1);
  }
}

}  // namespace
