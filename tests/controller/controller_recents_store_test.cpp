// The stored recents: one identifier in, at most one out, every other setting written back as it was.
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "Files.h"
#include "LauncherHarness.h"
#include "PythonPlist.h"

namespace {

using lj::test::LauncherHarness;
using nlohmann::json;

// Drives the controller's recents write against a preferences file and reads the result back with
// Python's plistlib, so a mistake shared by the project's own reader and writer still shows. A
// test lays down the store it needs, if any, calls startUp(), records an identifier and compares
// what is on disk. Where the whole document is compared, a lost or altered setting fails the test
// as surely as a wrong list. The last two tests compare raw bytes as well, for a damaged store and
// for writes made to fail.
class RecentsStoreTest : public LauncherHarness {
 protected:
  // The store as Python's own property-list reader sees it.
  json readWithPython() {
    // JSON has no form for binary data, so default=str passes on Python's printed form of it: the
    // bytes 00 01 arrive as the text b'\x00\x01'.
    const auto read = lj::test::runPython(
        "import json\njson.dump(plistlib.load(open(sys.argv[1], 'rb')), sys.stdout, default=str)",
        {prefsPath});
    EXPECT_EQ(read.exitStatus, 0) << read.err;
    return json::parse(read.out, nullptr, false);
  }
  std::string bytes(const std::string& path) { return lj::test::readFile(path); }
  // A Python list literal: ids(0, 2) gives ['app0','app1',], whose trailing comma Python accepts.
  static std::string ids(int from, int count) {
    std::string list = "[";
    for (int i = from; i < from + count; ++i) list += "'app" + std::to_string(i) + "',";
    return list + "]";
  }
  static json idsJson(int from, int count) {
    json list = json::array();
    for (int i = from; i < from + count; ++i) list.push_back("app" + std::to_string(i));
    return list;
  }
};

TEST_F(RecentsStoreTest, WithoutAStoreOneCallCreatesItWithOneIdentifier) {
  startUp();
  controller()->addRecentAppId(u"com.example.mail");
  EXPECT_EQ(readWithPython(), json({{"LJRecents", {"com.example.mail"}}}));
}

TEST_F(RecentsStoreTest, OtherSettingsAreWrittenBackAsTheyWere) {
  writePrefsWithPython(
      "{'sideMode': 1, 'whiteTheme': True, 'name': 'caf\\u00e9', 'ratio': 0.25,"
      " 'LJFavourite-a': True, 'nested': {'list': [1, 2, {'x': b'\\x00\\x01'}]}}");
  startUp();
  controller()->addRecentApp(std::make_shared<LJApp>(u"Mail", u"com.example.mail", nullptr));
  json expected = {{"sideMode", 1},
                   {"whiteTheme", true},
                   {"name", "caf\u00e9"},
                   {"ratio", 0.25},
                   {"LJFavourite-a", true},
                   {"nested", {{"list", {1, 2, {{"x", "b'\\x00\\x01'"}}}}}},
                   {"LJRecents", {"com.example.mail"}}};
  EXPECT_EQ(readWithPython(), expected);
}

struct Growth {
  int stored;
  json expected;
};

TEST_F(RecentsStoreTest, TheListGrowsToNineAndThenDropsItsOldest) {
  // With app0 to app8 stored, adding "new" drops app0 and leaves app1 to app8 and "new". Twelve
  // stored stay twelve: a list already too long loses one entry per call and is not cut down to
  // nine.
  const std::vector<Growth> cases = {
      {8, idsJson(0, 9)},  // nine stored, none removed
      {9,
       [] {
         // idsJson(1, 9) is app1 to app9; the last only holds the place that "new" takes.
         auto l = idsJson(1, 9);
         l.back() = "new";
         return l;
       }()},  // the former first is gone
      {12,
       [] {
         auto l = idsJson(1, 12);
         l.back() = "new";
         return l;
       }()},  // only one goes out
  };
  startUp();
  for (const auto& c : cases) {
    // The store is replaced after startUp(), so a case passes only if the call works from the file
    // as it is now.
    writePrefsWithPython("{'LJRecents': " + ids(0, c.stored) + "}");
    controller()->addRecentAppId(c.stored == 8 ? u"app8" : u"new");
    EXPECT_EQ(readWithPython()["LJRecents"], c.expected) << c.stored << " stored";
  }
}

TEST_F(RecentsStoreTest, AKnownIdentifierKeepsItsPlaceButTheFileIsStillRewritten) {
  writePrefsWithPython("{'LJRecents': ['a', 'b', 'c']}");
  struct stat before {};
  ::stat(prefsPath.c_str(), &before);
  startUp();
  controller()->addRecentAppId(u"a");
  struct stat after {};
  ::stat(prefsPath.c_str(), &after);
  EXPECT_EQ(readWithPython()["LJRecents"], json({"a", "b", "c"}));
  // The inode number tells a new file renamed into place from an old one rewritten where it stood.
  EXPECT_NE(before.st_ino, after.st_ino) << "replaced by a new file";
}

TEST_F(RecentsStoreTest, RecentsThatAreNotAListAreReplaced) {
  // The string equals the identifier being added, yet it must not count as already listed: the
  // result is a list of one.
  writePrefsWithPython("{'LJRecents': 'com.example.mail', 'sideMode': 2}");
  startUp();
  controller()->addRecentAppId(u"com.example.mail");
  EXPECT_EQ(readWithPython(), json({{"LJRecents", {"com.example.mail"}}, {"sideMode", 2}}));
}

TEST_F(RecentsStoreTest, ADamagedStoreIsKeptBesideTheNewOne) {
  const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>sideMode</key><integer>1</integer>";
  std::ofstream(prefsPath) << damaged;
  startUp();
  controller()->addRecentAppId(u"com.example.mail");
  EXPECT_EQ(readWithPython(), json({{"LJRecents", {"com.example.mail"}}}));
  EXPECT_EQ(bytes(prefsPath + ".unreadable"), damaged);
}

TEST_F(RecentsStoreTest, AFailedWriteLeavesTheOldStoreWhole) {
  writePrefsWithPython("{'LJRecents': ['a'], 'sideMode': 1}");
  const std::string original = bytes(prefsPath);
  startUp();
  for (const char* step : {"open", "write", "fsync", "rename"}) {
    ljp::PropertyListFile::injectWriteFailureForTesting(step);
    controller()->addRecentAppId(u"b");
    EXPECT_EQ(bytes(prefsPath), original) << step;
  }
  ljp::PropertyListFile::injectWriteFailureForTesting("");
  int entries = 0;
  // A temporary file from any of the four failed writes would turn up here; the lock file may
  // stay.
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    const auto name = e.path().filename().string();
    if (name != "prefs.plist" && name != "prefs.plist.lock" && name != "write.py" && name != "read.json") {
      ADD_FAILURE() << "left behind: " << name;
    }
    ++entries;
  }
  // Without this, a listing that found nothing would pass as a clean folder.
  EXPECT_GT(entries, 0);
}

}  // namespace
