// The keyboard through the host's script, as a user types: a letter opens its list, typing narrows it,
// Backspace widens it, Down walks into the panels, Enter launches and Escape closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostRun.h"
#include "PythonPlist.h"
#include "TempDir.h"

namespace {

using lj::test::findInDump;
using json = lj::test::Json;

// Each test hands the host a script of key lines and reads back the JSON it prints. SetUp puts a
// catalogue of six applications and a preferences file in a temporary folder, run() starts a host
// on both, and the static helpers pick entries, highlight, title and visibility out of a dump. The
// preferences outlast a run, so what one run stores, such as a new recent, is there for the next
// run in the same test. The helpers dereference what findInDump gives without a check, so the list
// they are asked for must be in the dump.
class HostKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The identifier is the name in lower case: "Apple" becomes com.example.apple, and Python
    // lowers É to é as well. Three names begin with B, so a second letter has something to narrow.
    // Éclair's literal is split because c is a hex digit and would be taken into the escape before
    // it.
    const auto written = lj::test::runPython(
        "plistlib.dump([{'identifier': 'com.example.' + n.lower(), 'name': n} for n in sys.argv[2:]],"
        " open(sys.argv[1], 'wb'))\n",
        {dir.file("catalogue.plist"), "Apple", "Banana", "Blueberry", "Bread", "Cherry",
         "\xc3\x89"
         "clair"});
    ASSERT_EQ(written.exitStatus, 0) << written.err;
    const auto prefs = lj::test::writePlistWithPython(
        "{'LJFavourite-com.example.cherry': True, 'LJRecents': ['com.example.apple']}",
        dir.file("prefs.plist"));
    ASSERT_EQ(prefs.exitStatus, 0) << prefs.err;
  }
  lj::test::HostOutput run(const std::string& script) {
    return lj::test::runHost(
        script, {"--catalogue", dir.file("catalogue.plist"), "--prefs", dir.file("prefs.plist")}, dir.path());
  }
  // The applications a list shows, and the one highlighted ("" for none).
  static std::vector<std::string> apps(const json& dump, const std::string& list) {
    std::vector<std::string> ids;
    // An entry without an application, such as a letter of the alphabet, is given by its text.
    // Subviews of other classes are passed over.
    for (auto& e : (*findInDump(dump, list))["subviews"])
      if (e["class"] == "LJPanel")
        ids.push_back(e["app"].is_string() ? e["app"].get<std::string>() : e["text"].get<std::string>());
    return ids;
  }
  static std::string highlighted(const json& dump, const std::string& list) {
    const json& l = *findInDump(dump, list);
    // The touched value counts all subviews, not only the LJPanel ones, so it cannot be used as an
    // index into what apps() returns.
    if (l["touched"].is_null()) return "";
    const json& entry = l["subviews"][l["touched"].get<int>()];
    return entry["app"].is_string() ? entry["app"].get<std::string>() : entry["text"].get<std::string>();
  }
  static std::string title(const json& dump) {
    return (*lj::test::findView(*findInDump(dump, "alphabetPanelSublist"), "titleLabel"))["text"];
  }
  static bool hidden(const json& dump, const std::string& list) {
    return (*findInDump(dump, list))["hidden"].get<bool>();
  }
  lj::test::TempDir dir;
};

TEST_F(HostKeyboardTest, TypeNarrowWidenWalkAndLaunch) {
  auto r =
      run("activate\n"
          "key b\ndump\n"
          "key l\ndump\n"
          "key backspace\ndump\n"
          "key U+0052\nkey down\ndump\n"  // "bR": Bread alone, then on to the favourites
          "key down\nkey up\nkey enter\ndump\n");
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 5u);

  const std::vector<std::string> allOfB{"com.example.banana", "com.example.blueberry", "com.example.bread"};
  // The alphabet's entries are letters, so the highlight comes back as the text "B" and not as an
  // identifier.
  EXPECT_EQ(highlighted(dumps[0], "alphabetPanel"), "B");
  EXPECT_FALSE(hidden(dumps[0], "alphabetPanelSublist"));
  EXPECT_EQ(apps(dumps[0], "alphabetPanelSublist"), allOfB);
  EXPECT_EQ(title(dumps[0]), "B");
  EXPECT_EQ(highlighted(dumps[0], "alphabetPanelSublist"), "com.example.banana");
  // The favourites are faded to 0.1 while a letter's list is open; the fourth dump finds them at
  // 1.0 again, once Down has moved the highlight there.
  EXPECT_DOUBLE_EQ((*findInDump(dumps[0], "favouritesPanel"))["alpha"].get<double>(), 0.1);

  EXPECT_EQ(apps(dumps[1], "alphabetPanelSublist"), std::vector<std::string>{"com.example.blueberry"});
  // A single letter is shown as a capital, but two typed letters are shown as typed.
  EXPECT_EQ(title(dumps[1]), "bl");
  EXPECT_EQ(highlighted(dumps[1], "alphabetPanelSublist"), "com.example.blueberry");

  EXPECT_EQ(apps(dumps[2], "alphabetPanelSublist"), allOfB);
  EXPECT_EQ(title(dumps[2]), "B");

  // One Down hides the list and lands on the only favourite, Cherry, although Bread was the match.
  EXPECT_TRUE(hidden(dumps[3], "alphabetPanelSublist"));
  EXPECT_EQ(highlighted(dumps[3], "favouritesPanel"), "com.example.cherry");
  EXPECT_DOUBLE_EQ((*findInDump(dumps[3], "favouritesPanel"))["alpha"].get<double>(), 1.0);

  // Down to the recents and back up to Cherry: Enter launches it, as a lift on it does.
  EXPECT_EQ(r.launches(), std::vector<std::string>{"com.example.cherry"});
  EXPECT_FALSE(dumps[4]["controller"]["ljw"].get<bool>());
  const auto stored = lj::test::runPython(
      "print(','.join(plistlib.load(open(sys.argv[1], 'rb'))['LJRecents']))", {dir.file("prefs.plist")});
  // The new launch goes to the end: apple was stored by SetUp and cherry follows it.
  EXPECT_EQ(stored.out, "com.example.apple,com.example.cherry\n");

  // A key prints nothing of its own: besides the dumps, only the log lines and the launch.
  for (const auto& line : r.json())
    EXPECT_TRUE(line.contains("dump") || line.contains("log") || line.contains("launch")) << line.dump();
}

TEST_F(HostKeyboardTest, CharactersOutsideAsciiAndEscape) {
  // "é" as itself and as a code point both open É; Escape then closes as a deactivation does.
  for (const std::string& e : {std::string("\xc3\xa9"), std::string("U+00E9")}) {
    auto r = run("activate\nkey " + e + "\nkey c\ndump\nkey escape\ndump\nkey b\ndump\n");
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    const auto dumps = r.dumps();
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_EQ(apps(dumps[0], "alphabetPanelSublist"), std::vector<std::string>{"com.example.\xc3\xa9"
                                                                               "clair"});
    EXPECT_EQ(title(dumps[0]),
              "\xc3\xa9"
              "c");
    EXPECT_FALSE(dumps[1]["controller"]["ljw"].get<bool>());
    // The script still sends "key b" after Escape, so "Deactivate" as the last log line also shows
    // that this key logged nothing.
    EXPECT_EQ(r.logs().back(), "Deactivate");
    EXPECT_FALSE(dumps[2]["controller"]["ljw"].get<bool>()) << "a key with nothing shown does nothing";
    EXPECT_TRUE(r.launches().empty());
  }
}

TEST_F(HostKeyboardTest, SpaceAndNamedKeysThatMeanNothingLeaveTheListAsItIs) {
  // U+0023 is "#", which begins none of the names.
  auto r = run("activate\nkey b\ndump\nkey space\nkey left\nkey right\nkey tab\nkey U+0023\ndump\n");
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 2u);
  // The whole window trees are compared, so a change anywhere in them fails the test.
  EXPECT_EQ(dumps[1]["windows"], dumps[0]["windows"]);
}

TEST_F(HostKeyboardTest, ABadKeyNameIsABadLine) {
  // Names are matched by case ("enter" works, "Enter" does not). Of the code points, D800 is a
  // surrogate, 0007 a control character, 110000 lies past Unicode's last, 10FFFF, "41" has too few
  // digits and "00G9" is not hexadecimal. The last line holds a lone first byte of a two-byte
  // UTF-8 character.
  for (const char* line : {"key", "key Enter", "key esc", "key a b", "key ab", "key U+D800", "key U+0007",
                           "key U+110000", "key U+41", "key U+00G9", "key \x07", "key \xc3"}) {
    auto r = run(std::string("activate\n") + line + "\ndump\n");
    EXPECT_EQ(r.exitStatus, 2) << line;
    EXPECT_NE(r.errors.find("script line 2"), std::string::npos) << line << ": " << r.errors;
    EXPECT_TRUE(r.dumps().empty()) << line;
  }
}

}  // namespace
