// The settings tool, run as a user runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ChildProcess.h"
#include "Files.h"
#include "PythonPlist.h"
#include "TempDir.h"
#include "platform/store/PropertyList.h"

namespace {

using lj::test::ProcessResult;

// Each command runs the tool as a process of its own, so nothing passes from one call to the next
// but the file at store. The tests write through the tool and check what it prints, then often
// read the file by another route: raw bytes, Python's plistlib or PropertyListFile. No store
// exists until a test or the tool writes one.
class PrefsToolTest : public ::testing::Test {
 protected:
  // Takes args by value so that the binary's path can go in front without touching the caller's
  // list. Each env entry has the form NAME=value.
  ProcessResult tool(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), LJ_PREFS_BINARY);
    return lj::test::runProcess(args, env);
  }
  // With --prefs on the test's own store; --force, as these tests use keys and applications of their own.
  ProcessResult prefs(std::vector<std::string> args) {
    // The options go before the command: prefs({"get", "a"}) runs the binary with --force --prefs
    // <store> get a.
    args.insert(args.begin(), {"--force", "--prefs", store});
    return tool(std::move(args));
  }
  // The programs find the store's path in sys.argv[1], and rely on runPython for the sys and
  // plistlib they use without importing.
  ProcessResult python(const std::string& program) { return lj::test::runPython(program, {store}); }

  // Must stay declared above store, whose initializer calls dir.file(); members are initialized in
  // order of declaration.
  lj::test::TempDir dir;
  std::string store = dir.file("prefs.plist");
};

TEST_F(PrefsToolTest, SetGetAndListEveryType) {
  EXPECT_EQ(prefs({"set", "sideMode", "int", "2"}).exitStatus, 0);
  EXPECT_EQ(prefs({"set", "whiteTheme", "bool", "yes"}).exitStatus, 0);
  EXPECT_EQ(prefs({"set", "showClose", "bool", "false"}).exitStatus, 0);
  // "2" has no decimal point, yet the value must stay a real: it prints as 2.0 below and Python
  // must load it as a float.
  EXPECT_EQ(prefs({"set", "scale", "real", "2"}).exitStatus, 0);
  EXPECT_EQ(prefs({"set", "note", "string", "caf\xc3\xa9\tbar"}).exitStatus, 0);
  EXPECT_EQ(prefs({"set", "sideMode", "int", "-1"}).exitStatus, 0);  // replaces in place

  // rfind with position 0 can only match at the very start, so this is a prefix test.
  EXPECT_EQ(lj::test::readFile(store).rfind("<?xml", 0), 0u) << "a new store is XML";
  EXPECT_EQ(prefs({"get", "sideMode"}).out, "-1\n");
  EXPECT_EQ(prefs({"get", "whiteTheme"}).out, "true\n");
  EXPECT_EQ(prefs({"get", "scale"}).out, "2.0\n");
  // get prints the tab inside the value as it is, while list below writes it as a backslash and t,
  // which keeps its tab as the separator of key and value.
  EXPECT_EQ(prefs({"get", "note"}).out, "caf\xc3\xa9\tbar\n");
  const auto list = prefs({"list"});
  EXPECT_EQ(list.exitStatus, 0);
  // sideMode was set again last but is still listed first, so replacing a value keeps its key's
  // position.
  EXPECT_EQ(list.out,
            "sideMode\t-1\n"
            "whiteTheme\ttrue\n"
            "showClose\tfalse\n"
            "scale\t2.0\n"
            "note\tcaf\xc3\xa9\\tbar\n");

  // The skip comes only here, so the checks above still run on a machine without Python.
  if (!lj::test::pythonAvailable()) GTEST_SKIP() << "python3 is not available";
  // Python holds 2.0 == 2 to be true, so comparing dictionaries can't tell a real from an integer;
  // the second assert checks the types.
  const auto checked = python(R"(
d = plistlib.load(open(sys.argv[1], 'rb'))
assert d == {'sideMode': -1, 'whiteTheme': True, 'showClose': False, 'scale': 2.0, 'note': 'caf\u00e9\tbar'}, d
assert type(d['scale']) is float and type(d['sideMode']) is int
)");
  EXPECT_EQ(checked.exitStatus, 0) << checked.err;
}

TEST_F(PrefsToolTest, FavouritesHiddenAndRecentsOnAStoreWrittenElsewhere) {
  if (!lj::test::pythonAvailable()) GTEST_SKIP() << "python3 is not available";
  // The integer 5 among the recents is an item the tool must pass over when listing but keep when
  // rewriting. com.b starts as a favourite so that "off" has something to change.
  const auto made = python(R"(
d = {'recentsGridMode': 0, 'LJRecents': ['com.b', 'com.a', 5, 'com.c'], 'LJFavourite-com.b': True}
open(sys.argv[1], 'wb').write(plistlib.dumps(d, fmt=plistlib.FMT_BINARY))
)");
  ASSERT_EQ(made.exitStatus, 0) << made.err;

  const auto recents = prefs({"recents"});
  EXPECT_EQ(recents.exitStatus, 0);
  EXPECT_EQ(recents.out, "com.b\ncom.a\ncom.c\n") << "string items only, oldest first";
  EXPECT_EQ(prefs({"get", "LJRecents"}).out, "[\"com.b\", \"com.a\", 5, \"com.c\"]\n");

  EXPECT_EQ(prefs({"favourite", "com.a", "on"}).exitStatus, 0);
  EXPECT_EQ(prefs({"favourite", "com.b", "off"}).exitStatus, 0);
  EXPECT_EQ(prefs({"hide", "com.c", "on"}).exitStatus, 0);
  EXPECT_EQ(lj::test::readFile(store).rfind("bplist00", 0), 0u) << "a binary store stays binary";

  // Turning a favourite off stores False and keeps the key, and the untouched keys survive three
  // rewrites, the 5 included.
  const auto checked = python(R"(
d = plistlib.load(open(sys.argv[1], 'rb'))
assert d == {'recentsGridMode': 0, 'LJRecents': ['com.b', 'com.a', 5, 'com.c'], 'LJFavourite-com.b': False,
             'LJFavourite-com.a': True, 'LJBlacklist-com.c': True}, d
)");
  EXPECT_EQ(checked.exitStatus, 0) << checked.err;
}

TEST_F(PrefsToolTest, DeleteAndAbsentValues) {
  ASSERT_EQ(prefs({"list"}).out, "") << "a missing store reads as empty";
  EXPECT_EQ(prefs({"recents"}).out, "");
  // An absent key gives status 1 and names the key on stderr, apart from the status 2 of bad
  // usage.
  const auto absent = prefs({"get", "sideMode"});
  EXPECT_EQ(absent.exitStatus, 1);
  EXPECT_NE(absent.err.find("sideMode"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(store)) << "reading makes no store";

  ASSERT_EQ(prefs({"set", "a", "int", "1"}).exitStatus, 0);
  ASSERT_EQ(prefs({"set", "b", "int", "2"}).exitStatus, 0);
  EXPECT_EQ(prefs({"delete", "a"}).exitStatus, 0);
  EXPECT_EQ(prefs({"list"}).out, "b\t2\n");
  // Deleting a key that is already gone succeeds and must leave the file's bytes as they were.
  const std::string before = lj::test::readFile(store);
  EXPECT_EQ(prefs({"delete", "a"}).exitStatus, 0);
  EXPECT_EQ(lj::test::readFile(store), before);
}

TEST_F(PrefsToolTest, DamagedStoreIsNeverRewritten) {
  // A hundred nested arrays with every tag closed: this store is refused for its depth, not as
  // damaged.
  std::string deep = "<plist><dict><key>k</key>";
  for (int i = 0; i < 100; ++i) deep += "<array>";
  for (int i = 0; i < 100; ++i) deep += "</array>";
  deep += "</dict></plist>";
  const std::vector<std::pair<std::string, std::string>> stores = {
      {"<plist><dict><key>sideMode</key><integer>1</integer>", "damaged"},
      {"bplist00garbage", "damaged"},
      {deep, "nested too deep"}};
  for (const auto& [damaged, reason] : stores) {
    lj::test::writeFile(store, damaged);
    // The three commands that change a store. Each must fail with the reason and leave the bytes
    // alone, since writing back a partly read store would lose the rest.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"set", "sideMode", "int", "2"}, {"favourite", "com.a", "on"}, {"delete", "sideMode"}}) {
      const auto result = prefs(args);
      EXPECT_EQ(result.exitStatus, 1) << args[0];
      EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
      EXPECT_EQ(lj::test::readFile(store), damaged);
    }
    // Reading fails too: a damaged store must not pass for an empty one, as a missing store does.
    EXPECT_EQ(prefs({"list"}).exitStatus, 1);
    EXPECT_EQ(prefs({"get", "sideMode"}).exitStatus, 1);
  }
  // The lock file stays behind after use, but no temporary file may.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"prefs.plist", "prefs.plist.lock"}));
}

TEST_F(PrefsToolTest, BadUsageExitsWithStatus2) {
  // The long integer has twenty digits, more than 64 bits can hold; "12x" and "1.5e" start as
  // numbers but don't end as one; "\xff\xfe" is not UTF-8. "yes" is a bool for set, but favourite
  // takes only on or off.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"get"},
      {"get", "a", "b"},
      {"set", "k", "float", "1"},
      {"set", "k", "int", "12x"},
      {"set", "k", "int", "99999999999999999999"},
      {"set", "k", "real", "1.5e"},
      {"set", "k", "bool", "maybe"},
      {"set", "k", "string", "\xff\xfe"},
      {"set", "", "int", "1"},
      {"favourite", "com.a", "yes"},
      {"hide", "", "on"},
      {"--bogus", "list"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> withPrefs{"--prefs", store};
    withPrefs.insert(withPrefs.end(), args.begin(), args.end());
    const auto result = tool(withPrefs);
    EXPECT_EQ(result.exitStatus, 2) << (args.empty() ? "(nothing)" : args[0]);
    // One line saying what is wrong, then where to read how; not the whole usage text.
    const auto firstLineEnd = result.err.find('\n');
    // Must stop the test here: npos + 1 wraps to 0, and substr would then return the whole text.
    ASSERT_NE(firstLineEnd, std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("letterjump-prefs: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.substr(firstLineEnd + 1), "Try 'letterjump-prefs --help'.\n") << result.err;
    EXPECT_TRUE(result.out.empty());
  }
  // An option that lacks its value is bad usage as well.
  EXPECT_EQ(tool({"--prefs"}).exitStatus, 2);
  EXPECT_FALSE(std::filesystem::exists(store));
  for (const char* option : {"--help", "-h"}) {
    const auto help = tool({option});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("usage:", 0), 0u);
    EXPECT_TRUE(help.err.empty());
  }
}

TEST_F(PrefsToolTest, DefaultStoreIsUnderTheDeviceRoot) {
  const std::vector<std::string> env{"LETTERJUMP_DEVICE_ROOT=" + dir.path()};
  // Goes through tool() because prefs() would name a store and so bypass the default. The test
  // makes no directories under the root, so the tool has to.
  ASSERT_EQ(tool({"--force", "hide", "com.a", "on"}, env).exitStatus, 0);
  const std::string expected = dir.path() + "/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist";
  const auto read = ljp::PropertyListFile::readDictionary(expected);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->get(u"LJBlacklist-com.a")->boolValue());
  EXPECT_TRUE(std::filesystem::exists(expected + ".lock"));
  EXPECT_EQ(tool({"get", "LJBlacklist-com.a"}, env).out, "true\n");
}

// A writer that holds the store's lock (the launcher recording a launch) makes the tool wait, so neither
// loses the other's change.
TEST_F(PrefsToolTest, WaitsForTheStoreLock) {
  ASSERT_EQ(prefs({"set", "a", "int", "1"}).exitStatus, 0);
  // Held by pointer so that the test can release the lock midway with reset().
  auto lock = std::make_unique<ljp::StoreLock>(store);
  ASSERT_TRUE(lock->held());

  lj::test::ChildProcess child({LJ_PREFS_BINARY, "--force", "--prefs", store, "set", "b", "int", "2"});
  ASSERT_TRUE(child.started());
  // Time enough, as a rule, for a tool that ignored the lock to finish and so fail the next check.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(child.running()) << "the tool did not wait for the lock";
  EXPECT_FALSE(ljp::PropertyListFile::readDictionary(store)->contains(u"b"));

  // Meanwhile the lock holder changes the store; the tool must build on that change.
  ljp::PlistDictionary d = *ljp::PropertyListFile::readDictionary(store);
  d.set(u"c", ljp::PlistValue::integer(3));
  ASSERT_TRUE(ljp::PropertyListFile::writeAtomically(store, ljp::PlistValue(ljp::PlistValue::Storage{d}),
                                                     ljp::PlistFormat::Xml));
  lock.reset();
  const auto ended = child.finish();
  EXPECT_EQ(ended.exitStatus, 0) << ended.err;
  // c comes before b, so the tool read the store after it got the lock. Had it read before
  // waiting, its write would have dropped c.
  EXPECT_EQ(prefs({"list"}).out, "a\t1\nc\t3\nb\t2\n");
}

}  // namespace
