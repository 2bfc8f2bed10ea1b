// What a launch does to the values it does not own: an XML store keeps every byte outside the recents value,
// whatever the property-list library would alter; a binary store is written whole only where nothing would
// be altered, and otherwise kept as it was; a store keeps its layout and changes form only when it must.
#include <algorithm>

#include "Files.h"
#include "LauncherHarness.h"
#include "PythonPlist.h"
#include "platform/store/PreferencesStore.h"

namespace {

using lj::test::LauncherHarness;

class RecentsSurvivalTest : public LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    startUp();
  }
  void record(const std::u16string& id = u"com.example.new") {
    logs.clear();
    LetterjumpController::sharedInstance()->addRecentAppId(id);
  }
  bool logged(const std::string& words) const {
    return std::any_of(logs.begin(), logs.end(),
                       [&](const std::string& line) { return line.find(words) != std::string::npos; });
  }
  std::vector<std::u16string> recents() const {
    const auto read = ljp::PropertyListFile::readDictionary(prefsPath);
    return read ? ljp::PreferencesStore::recents(*read, lj::kRecentsKey) : std::vector<std::u16string>{};
  }
  // The bytes before the recents value, and those after it (its array holds no array).
  static std::pair<std::string, std::string> aroundRecents(const std::string& xml) {
    const std::string key = "<key>LJRecents</key>";
    const std::size_t at = xml.find(key);
    if (at == std::string::npos) return {xml, ""};
    std::size_t end = xml.find_first_not_of(" \t\n", at + key.size());
    end = xml.compare(end, 8, "<array/>") == 0 ? end + 8 : xml.find("</array>", end) + 8;
    return {xml.substr(0, at + key.size()), xml.substr(end)};
  }
  std::string python(const std::string& program) {
    const auto made = lj::test::runPython(program, {prefsPath});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return lj::test::readFile(prefsPath);
  }
};

TEST_F(RecentsSurvivalTest, AnXmlStoreKeepsEveryByteOutsideTheRecents) {
  const std::string values[] = {
      "<date>1900-01-01T00:00:00Z</date>",                   // beyond libplist's 32-bit seconds
      "<date>2020-01-01T00:00:00.5Z</date>",                 // libplist drops the fraction
      "<integer>1180591620717411303424</integer>",           // 2^70
      "<integer>-9223372036854775809</integer>",             // below the 64-bit range
      "<string>a&#13;b</string>",                            // a carriage return
      "<string>a&#1;b</string>",                             // outside XML 1.0, yet readable here
      "<string>a\xef\xbf\xbe</string>",                      // U+FFFE
      "<dict><key>LJRecents</key><string>x</string></dict>"  // not the top-level entry
  };
  for (const std::string& value : values) {
    for (const char* layout : {"", "\n\t"}) {
      const std::string l = layout;
      const std::string before =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + l +
          "<!-- set by hand -->" + l + "<key>kept</key>" + l + value + l + "<key>LJRecents</key>" + l +
          "<array><string>com.a</string></array>" + l +
          "<key>sideMode</key><integer>1</integer>\n</dict>\n</plist>\n";
      lj::test::writeFile(prefsPath, before);
      record();
      const std::string after = lj::test::readFile(prefsPath);
      EXPECT_EQ(aroundRecents(after), aroundRecents(before)) << value;
      EXPECT_EQ(recents(), (std::vector<std::u16string>{u"com.a", u"com.example.new"})) << value << after;
      if (!l.empty()) {
        EXPECT_NE(after.find("\n\t<array>\n\t\t<string>com.a</string>"), std::string::npos) << after;
      }
    }
  }
}

TEST_F(RecentsSurvivalTest, ABinaryStoreIsRewrittenOnlyWhereNothingWouldBeAltered) {
  if (!lj::test::pythonAvailable()) GTEST_SKIP() << "python3 is not available";
  const struct {
    const char* value;  // a Python expression
    bool survives;
  } cases[] = {
      {"datetime.datetime(2020, 5, 17, 8, 30, 12)", true},
      {"datetime.datetime(2001, 1, 1, 0, 0, 1, 500000)", true},       // a fraction libplist holds exactly
      {"datetime.datetime(2000, 12, 31, 23, 59, 58, 500000)", true},  // -1.5 s: before 2001
      {"[1, 2.5, b'data', {'d': True}]", true},
      {"datetime.datetime(1900, 1, 1)", false},
      {"datetime.datetime(2020, 5, 17, 8, 30, 12, 123457)", false},    // microseconds libplist cuts
      {"datetime.datetime(2000, 12, 31, 23, 59, 59, 750000)", false},  // -0.25 s: the sign is lost
      {"'a\\x00b'", false},
  };
  for (const auto& c : cases) {
    const std::string before = python(std::string("d = {'kept': ") + c.value +
                                      ", 'LJRecents': ['com.a']}\n"
                                      "open(sys.argv[1], 'wb').write(plistlib.dumps(d, "
                                      "fmt=plistlib.FMT_BINARY))\n");
    record();
    if (!c.survives) {
      EXPECT_EQ(lj::test::readFile(prefsPath), before) << c.value;
      EXPECT_TRUE(logged("cannot be written back unaltered")) << c.value;
      continue;
    }
    EXPECT_EQ(lj::test::readFile(prefsPath).rfind("bplist00", 0), 0u);
    const auto checked =
        lj::test::runPython(std::string("d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                        "assert d == {'kept': ") +
                                c.value + ", 'LJRecents': ['com.a', 'com.example.new']}, d\n",
                            {prefsPath});
    EXPECT_EQ(checked.exitStatus, 0) << c.value << ": " << checked.err;
  }
  // A 128-bit integer, which plistlib does not write: {"kept": 2^64, "LJRecents": []} laid out by hand.
  static const char kWide[] =
      "bplist00"
      "\xD2\x01\x02\x03\x04"                    // the dictionary, at 8
      "\x54kept"                                // at 13
      "\x59LJRecents"                           // at 18
      "\x14\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0"  // at 28
      "\xA0"                                    // at 45
      "\x08\x0D\x12\x1C\x2D"                    // the offsets, at 46
      "\0\0\0\0\0\0\x01\x01"
      "\0\0\0\0\0\0\0\x05"
      "\0\0\0\0\0\0\0\0"
      "\0\0\0\0\0\0\0\x2E";
  const std::string wide(kWide, sizeof kWide - 1);
  lj::test::writeFile(prefsPath, wide);
  ASSERT_TRUE(ljp::PropertyListFile::load(prefsPath, true).ok());
  record();
  EXPECT_EQ(lj::test::readFile(prefsPath), wide);
  EXPECT_TRUE(logged("cannot be written back unaltered"));
}

TEST_F(RecentsSurvivalTest, AStoreWrittenWholeKeepsItsLayoutAndChangesFormOnlyWhenItMust) {
  // A top-level key twice puts the splice in doubt, so these stores are written whole.
  const std::string twice = "<key>LJRecents</key><array/><key>LJRecents</key><array/>";
  lj::test::writeFile(prefsPath, "<plist><dict><key>n</key><integer>1</integer>" + twice + "</dict></plist>");
  record();
  std::string after = lj::test::readFile(prefsPath);
  EXPECT_EQ(after.find("\n<dict>"), std::string::npos) << "a compact store stays compact: " << after;
  EXPECT_EQ(recents(), std::vector<std::u16string>{u"com.example.new"});

  // A value that would be altered: nothing is written.
  const std::string big =
      "<plist><dict><key>n</key><integer>1180591620717411303424</integer>" + twice + "</dict></plist>";
  lj::test::writeFile(prefsPath, big);
  record();
  EXPECT_EQ(lj::test::readFile(prefsPath), big);
  EXPECT_TRUE(logged("cannot be written back unaltered"));

  // A carriage return goes as a reference; a string XML cannot carry moves the store to the binary form.
  lj::test::writeFile(prefsPath,
                      "<plist><dict><key>n</key><string>a&#13;b</string>" + twice + "</dict></plist>");
  record(u"com.cr\rid");
  after = lj::test::readFile(prefsPath);
  EXPECT_NE(after.find("<string>a&#13;b</string>"), std::string::npos) << after;
  EXPECT_NE(after.find("<string>com.cr&#13;id</string>"), std::string::npos) << after;
  EXPECT_FALSE(logged("binary"));

  lj::test::writeFile(prefsPath,
                      "<plist><dict><key>n</key><string>a&#1;b</string>" + twice + "</dict></plist>");
  record();
  EXPECT_EQ(lj::test::readFile(prefsPath).rfind("bplist00", 0), 0u);
  EXPECT_TRUE(logged("now in the binary form: the entry \"n\" holds U+0001")) << logs.back();
  EXPECT_EQ(ljp::PropertyListFile::readDictionary(prefsPath)->get(u"n")->as<std::u16string>()->size(), 3u);

  // An identifier XML cannot carry, recorded in a store the splice would follow.
  lj::test::writeFile(prefsPath, "<plist><dict><key>n</key><integer>1</integer></dict></plist>");
  record(u"com.odd\x01id");
  EXPECT_EQ(lj::test::readFile(prefsPath).rfind("bplist00", 0), 0u);
  EXPECT_TRUE(logged("the entry \"LJRecents\" holds U+0001"));
  EXPECT_EQ(recents(), std::vector<std::u16string>{u"com.odd\x01id"});
}

TEST_F(RecentsSurvivalTest, ACompactStoreStaysCompactAndReadable) {
  // About 630 KB written compactly, as big again when indented: past the 1 MiB bound.
  std::string compact = "<plist><dict><key>LJRecents</key><array/><key>big</key><array>";
  while (compact.size() < 630'000) compact += "<array><array><array><true/></array></array></array>";
  compact += "</array></dict></plist>";
  lj::test::writeFile(prefsPath, compact);
  for (int launch = 0; launch < 2; ++launch) {
    record(launch == 0 ? u"com.a" : u"com.b");
    const std::string after = lj::test::readFile(prefsPath);
    EXPECT_LT(after.size(), compact.size() + 100);
    EXPECT_EQ(after.find('\n'), std::string::npos);
    EXPECT_TRUE(ljp::PropertyListFile::load(prefsPath, true).ok());
  }
  EXPECT_EQ(recents(), (std::vector<std::u16string>{u"com.a", u"com.b"}));
}

}  // namespace
