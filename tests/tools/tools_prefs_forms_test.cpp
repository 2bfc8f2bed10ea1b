// The settings tool's writes keep the store as it was around the changed key: its layout, its other bytes and
// its form, which changes only for a string the XML form cannot carry (and the tool says so).
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Files.h"
#include "PythonPlist.h"
#include "TempDir.h"
#include "platform/base/Utf.h"
#include "platform/store/PropertyList.h"

namespace {

using lj::test::ProcessResult;

class PrefsStoreFormTest : public ::testing::Test {
 protected:
  ProcessResult prefs(std::vector<std::string> args) {
    args.insert(args.begin(), {LJ_PREFS_BINARY, "--force", "--prefs", store});
    return lj::test::runProcess(args);
  }
  lj::test::TempDir dir;
  std::string store = dir.file("prefs.plist");
};

TEST_F(PrefsStoreFormTest, OtherValuesKeepTheirBytes) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<!-- mine -->\n"
      "\t<key>when</key>\n\t<date>1900-01-01T00:00:00Z</date>\n"
      "\t<key>huge</key>\n\t<integer>1180591620717411303424</integer>\n"
      "\t<key>cr</key>\n\t<string>a&#13;b</string>\n";
  const std::string tail = "</dict>\n</plist>\n";
  lj::test::writeFile(store, head + tail);

  ASSERT_EQ(prefs({"set", "sideMode", "int", "2"}).exitStatus, 0);
  EXPECT_EQ(lj::test::readFile(store), head + "\t<key>sideMode</key>\n\t<integer>2</integer>\n" + tail);
  ASSERT_EQ(prefs({"set", "sideMode", "int", "1"}).exitStatus, 0);
  EXPECT_EQ(lj::test::readFile(store), head + "\t<key>sideMode</key>\n\t<integer>1</integer>\n" + tail);
  ASSERT_EQ(prefs({"delete", "sideMode"}).exitStatus, 0);
  EXPECT_EQ(lj::test::readFile(store), head + tail);

  // A string that the XML form cannot carry would take the store to the binary form, which would alter the
  // date and the integer: refused, naming the character, the store as it was.
  const std::string before = lj::test::readFile(store);
  const auto refused = prefs({"set", "note", "string", "a\x01"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("U+0001"), std::string::npos) << refused.err;
  EXPECT_EQ(lj::test::readFile(store), before);
}

TEST_F(PrefsStoreFormTest, StringsTheXmlFormCannotCarry) {
  const struct {
    const char* value;
    const char* character;  // that moves the store to the binary form, if any
  } cases[] = {
      {"a\rb", nullptr},     {"line\r\nend", nullptr},   {"a\x01", "U+0001"},
      {"\x1b[0m", "U+001B"}, {"\xef\xbf\xbe", "U+FFFE"}, {"\xef\xbf\xbf", "U+FFFF"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(prefs({"set", "sideMode", "int", "1"}).exitStatus, 0);
    const auto result = prefs({"set", "note", "string", c.value});
    EXPECT_EQ(result.exitStatus, 0) << c.value << result.err;
    const std::string written = lj::test::readFile(store);
    if (c.character) {
      EXPECT_EQ(written.rfind("bplist00", 0), 0u) << c.character;
      EXPECT_NE(result.err.find("binary form"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(c.character), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(written.rfind("<?xml", 0), 0u) << c.value;
      EXPECT_EQ(written.find('\r'), std::string::npos) << "a raw carriage return reads back as a line feed";
      EXPECT_TRUE(result.err.empty()) << result.err;
    }
    const auto read = ljp::PropertyListFile::readDictionary(store);
    ASSERT_TRUE(read);
    const auto note = read->get(u"note");
    ASSERT_TRUE(note && note->as<std::u16string>()) << c.value;
    EXPECT_EQ(*note->as<std::u16string>(), ljp::utf16FromUtf8(c.value)) << c.value;
    if (lj::test::pythonAvailable()) {
      const auto checked = lj::test::runPython(
          "d = plistlib.load(open(sys.argv[1], 'rb'))\nassert d['note'] == sys.argv[2], repr(d)",
          {store, c.value});
      EXPECT_EQ(checked.exitStatus, 0) << checked.err;
    }
    std::filesystem::remove(store);
  }
}

TEST_F(PrefsStoreFormTest, TheStoresLayoutAndSizeAreKept) {
  // About 630 KB compact; indented it would pass the reader's 1 MiB bound.
  std::string compact = "<plist><dict><key>big</key><array>";
  while (compact.size() < 630'000) compact += "<array><array><array><true/></array></array></array>";
  compact += "</array></dict></plist>";
  lj::test::writeFile(store, compact);
  ASSERT_EQ(prefs({"set", "sideMode", "int", "2"}).exitStatus, 0);
  ASSERT_EQ(prefs({"set", "whiteTheme", "bool", "true"}).exitStatus, 0);
  const std::string after = lj::test::readFile(store);
  EXPECT_EQ(after.find('\n'), std::string::npos);
  EXPECT_LT(after.size(), compact.size() + 100);
  EXPECT_EQ(prefs({"get", "sideMode"}).out, "2\n");

  // Just under the bound: a change that would pass it is refused and the store kept.
  std::string full = "<plist><dict><key>pad</key><string>";
  full += std::string((1 << 20) - 60, 'x') + "</string></dict></plist>";
  lj::test::writeFile(store, full);
  const auto refused = prefs({"set", "note", "string", "0123456789abcdef"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("too large to read back"), std::string::npos) << refused.err;
  EXPECT_EQ(lj::test::readFile(store), full);
}

}  // namespace
