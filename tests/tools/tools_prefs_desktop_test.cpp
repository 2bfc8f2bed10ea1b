// The settings tool on a desktop machine: applications from the desktop's entries by default, found by the
// names people type, the closest named when none matches; and nothing from the store reaching the terminal
// as control characters.
#include <gtest/gtest.h>

#include <filesystem>

#include "ChildProcess.h"
#include "Files.h"
#include "PythonPlist.h"
#include "TempDir.h"
#include "platform/store/PropertyList.h"
#include "platform/base/Utf.h"

namespace {

namespace fs = std::filesystem;
using lj::test::ProcessResult;
using lj::test::writeFileMakingFolders;

// The second and last line of a refusal, compared in full.
constexpr const char* kTryHelp = "Try 'letterjump-prefs --help'.\n";

// Gives each test a folder of its own with four desktop entries in it. The store is only a path at
// first: nothing exists there until a run of the tool writes it, which the test of unmatched names
// relies on.
class PrefsDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path apps = dir.file("system") + "/applications";
    // The file's stem becomes the identifier that the tool prints in parentheses. The accented
    // name is split into two literals because a hex escape takes in every hex digit after it, and
    // the "c" of "clair" is one.
    for (const auto& [id, name] :
         std::vector<std::pair<std::string, std::string>>{{"xterm", "XTerm"},
                                                          {"pcmanfm", "File Manager PCManFM"},
                                                          {"thunar", "Thunar File Manager"},
                                                          {"eclair",
                                                           "\xc3\x89"
                                                           "clair Notes"}}) {
      writeFileMakingFolders(apps / (id + ".desktop"),
                             "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n");
    }
  }
  // The machine's desktop is the fixture's alone, and the language sets no collation rules of its own.
  ProcessResult prefs(std::vector<std::string> args) {
    args.insert(args.begin(), {LJ_PREFS_BINARY, "--prefs", store});
    // XDG_DATA_HOME names a folder that the fixture puts nothing in, so the entries under "system"
    // are the only ones to find.
    return lj::test::runProcess(
        args, {"XDG_DATA_HOME=" + dir.file("home"), "XDG_DATA_DIRS=" + dir.file("system"),
               "XDG_CACHE_HOME=" + dir.file("cache"), "XDG_CURRENT_DESKTOP=TestDesk", "LC_ALL=C.UTF-8"});
  }
  // Must stay ahead of store, whose initialiser uses it: members are initialised in the order they
  // are declared.
  lj::test::TempDir dir;
  std::string store = dir.file("prefs.plist");
};

// The last case is found by its identifier, since "thunar" is only part of that application's
// name; the others give the whole name in another case or without its accent.
TEST_F(PrefsDesktopTest, NamesMatchWhateverTheirCaseAndAccentsInTheDesktopsCatalogue) {
  const struct {
    const char* typed;
    const char* found;
  } cases[] = {
      {"xterm", "XTerm (xterm)"},
      {"ECLAIR notes",
       "\xc3\x89"
       "clair Notes (eclair)"},
      {"file manager pcmanfm", "File Manager PCManFM (pcmanfm)"},
      {"thunar", "Thunar File Manager (thunar)"},
  };
  for (const auto& c : cases) {
    const auto result = prefs({"favourite", c.typed, "on"});
    EXPECT_EQ(result.exitStatus, 0) << c.typed << ": " << result.err;
    EXPECT_EQ(result.out, std::string("favourite on: ") + c.found + "\n");
  }
  // Four separate runs have written to one store, so finding all four keys also shows that each
  // run kept what the earlier ones wrote. The keys carry the identifier, whatever was typed.
  const auto read = ljp::PropertyListFile::readDictionary(store);
  ASSERT_TRUE(read);
  for (const char* id : {"xterm", "eclair", "pcmanfm", "thunar"})
    EXPECT_TRUE(read->get(u"LJFavourite-" + ljp::utf16FromUtf8(id))) << id;

  // The demo's catalogue is still there when asked for.
  const auto demo = prefs({"--catalogue", "demo", "hide", "ecoute", "on"});
  EXPECT_EQ(demo.exitStatus, 0) << demo.err;
  EXPECT_EQ(demo.out,
            "hidden on: \xc3\x89"
            "coute (com.quenbrook.demo.ecoute)\n");
}

TEST_F(PrefsDesktopTest, NothingMatchingNamesTheClosestInOneLine) {
  const struct {
    const char* typed;
    const char* named;  // what follows "closest: ", or nullptr when nothing comes close
  } cases[] = {
      {"File Manager", "'File Manager PCManFM' (pcmanfm), 'Thunar File Manager' (thunar)"},
      {"Xtrem", "'XTerm' (xterm)"},
      {"eclare",
       "'\xc3\x89"
       "clair Notes' (eclair)"},
      {"qqqqzzzz", nullptr},
  };
  for (const auto& c : cases) {
    const auto result = prefs({"hide", c.typed, "on"});
    EXPECT_EQ(result.exitStatus, 2) << c.typed;
    // Takes the first line with its newline. Without a newline, npos + 1 wraps to 0 and the line
    // is empty, which fails the next check.
    const std::string first = result.err.substr(0, result.err.find('\n') + 1);
    EXPECT_EQ(result.err, first + kTryHelp) << "one line, then where to read more";
    EXPECT_NE(first.find(std::string("in the xdg catalogue is named or identified '") + c.typed + "'"),
              std::string::npos)
        << first;
    // The " (" after the expected names shows that the list ends there: "Xtrem" must bring up
    // XTerm alone.
    if (c.named) {
      EXPECT_NE(first.find(std::string("; closest: ") + c.named + " ("), std::string::npos) << first;
    } else {
      EXPECT_EQ(first.find("closest"), std::string::npos) << first;
    }
  }
  // Four refused changes must not have created a store.
  EXPECT_FALSE(fs::exists(store));
}

TEST_F(PrefsDesktopTest, ListAndRecentsEscapeEveryControlCharacter) {
  if (!lj::test::pythonAvailable()) GTEST_SKIP() << "python3 is not available";
  // The store is written in the binary form because XML 1.0 cannot carry characters such as
  // U+001B. sort_keys=False keeps the order of the dictionary, which the expected listing follows.
  const auto made = lj::test::runPython(R"(
d = {'esc': '\x1b[31mred', 'del': 'a\x7fb', 'c1': '\x85\x9b!', 'soh': 'a\x01b', 'kept': 'a\tb\\c \u00e9\u0100\u00a0',
     'arr': ['\x07', '"q"'], 'k\x1b]0;x\x07': 1, 'LJRecents': ['com.a\x1b[2J', 'com.b']}
open(sys.argv[1], 'wb').write(plistlib.dumps(d, fmt=plistlib.FMT_BINARY, sort_keys=False))
)",
                                        {store});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const auto list = prefs({"list"});
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  // Keys are escaped as values are. A tab parts key from value, so one inside a value is written
  // as \t, and a backslash is doubled to keep the escapes unambiguous. Text past C1 stays as it
  // is: U+0100 is the bytes c4 80 in UTF-8, so escaping byte by byte would break it at the 80.
  EXPECT_EQ(list.out,
            "esc\t\\x1b[31mred\n"
            "del\ta\\x7fb\n"
            "c1\t\\x85\\x9b!\n"
            "soh\ta\\x01b\n"
            "kept\ta\\tb\\\\c \xc3\xa9\xc4\x80\xc2\xa0\n"
            "arr\t[\"\\x07\", \"\\\"q\\\"\"]\n"
            "k\\x1b]0;x\\x07\t1\n"
            "LJRecents\t[\"com.a\\x1b[2J\", \"com.b\"]\n");
  // Here the identifiers stand one to a line without the quotes that list puts around them, but
  // escaped in the same way.
  EXPECT_EQ(prefs({"recents"}).out, "com.a\\x1b[2J\ncom.b\n");

  const auto help = prefs({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.err.empty());
  EXPECT_NE(help.out.find("(C0, DEL, C1) written as \\xHH"), std::string::npos) << help.out;
}

}  // namespace
