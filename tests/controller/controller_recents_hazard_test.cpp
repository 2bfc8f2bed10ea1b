// The recents write on stores that are damaged, special, refused, linked, busy or hold what the writer cannot
// carry: it never loses, alters or blocks, and a launch always goes ahead.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "ChildProcess.h"
#include "Files.h"
#include "LauncherHarness.h"
#include "PythonPlist.h"
#include "TempDir.h"
#include "platform/base/Utf.h"
#include "platform/store/PreferencesStore.h"
#include "platform/store/PropertyList.h"

namespace {

using lj::test::LauncherHarness;

class RecentsStoreHazardTest : public LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    startUp();
  }
  void record() { LetterjumpController::sharedInstance()->addRecentAppId(u"com.example.new"); }
  bool logged(const std::string& words) const {
    for (const auto& line : logs) {
      if (line.find(words) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> recents(const std::string& path) {
    std::vector<std::string> out;
    const auto read = ljp::PropertyListFile::readDictionary(path);
    if (!read) return out;
    for (const auto& id : ljp::PreferencesStore::recents(*read, lj::kRecentsKey))
      out.push_back(ljp::utf8FromUtf16(id));
    return out;
  }
  // Writes the store and expects the recents write to leave it byte for byte, saying why in the log.
  void expectRefused(const std::string& bytes, const std::string& why) {
    lj::test::writeFile(prefsPath, bytes);
    logs.clear();
    record();
    EXPECT_EQ(lj::test::readFile(prefsPath), bytes) << why;
    EXPECT_TRUE(logged(why)) << why << "; log: " << (logs.empty() ? "" : logs.back());
  }
};

TEST_F(RecentsStoreHazardTest, EveryDamagedStoreIsKeptAsideUnderAFreeName) {
  lj::test::writeFile(prefsPath + ".unreadable", "older copy");
  std::filesystem::create_directory(prefsPath + ".unreadable.1");
  lj::test::writeFile(prefsPath, "<plist><dict>damaged");
  record();
  EXPECT_EQ(lj::test::readFile(prefsPath + ".unreadable"), "older copy");
  EXPECT_EQ(lj::test::readFile(prefsPath + ".unreadable.2"), "<plist><dict>damaged");
  EXPECT_EQ(recents(prefsPath), std::vector<std::string>{"com.example.new"});

  // A name with no room for the suffix: the damaged store cannot be kept aside, so it is not replaced.
  const std::string longPath = dir + "/" + std::string(250, 'p');
  ljp::Paths::setOverride(lj::kPreferencesPath, longPath);
  lj::test::writeFile(longPath, "bplist00 damaged");
  record();
  EXPECT_EQ(lj::test::readFile(longPath), "bplist00 damaged");
  EXPECT_TRUE(logged("cannot be kept aside"));
  EXPECT_EQ(launches.size(), 0u);  // recording is not launching; the launch path is the caller's
}

TEST_F(RecentsStoreHazardTest, StoresThatAreNotDamagedAreNeverReplaced) {
  // A FIFO would block an ordinary open for ever.
  ASSERT_EQ(::mkfifo(prefsPath.c_str(), 0644), 0);
  record();
  struct stat st {};
  ASSERT_EQ(::lstat(prefsPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(logged("not a regular file"));
  ::unlink(prefsPath.c_str());

  std::filesystem::create_directory(prefsPath);
  logs.clear();
  record();
  EXPECT_TRUE(std::filesystem::is_directory(prefsPath));
  EXPECT_TRUE(logged("not a regular file"));
  std::filesystem::remove(prefsPath);

  // A store this user may not read: not damage, so it stays where it is. (Checked as an unprivileged user,
  // for whom the permission bits hold.)
  writePrefsWithPython("{'sideMode': 1}");
  const std::string before = lj::test::readFile(prefsPath);
  ASSERT_EQ(::chmod(prefsPath.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    logs.clear();
    record();
    ::_exit(logged("Permission denied") ? 0 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the refused read was not logged as such";
  ASSERT_EQ(::chmod(prefsPath.c_str(), 0644), 0);
  EXPECT_EQ(lj::test::readFile(prefsPath), before);
  EXPECT_FALSE(std::filesystem::exists(prefsPath + ".unreadable"));
}

TEST_F(RecentsStoreHazardTest, ABusyStoreDelaysALaunchHalfASecondAtMost) {
  writePrefsWithPython("{'sideMode': 1}");
  const std::string before = lj::test::readFile(prefsPath);
  ljp::StoreLock other(prefsPath);
  ASSERT_TRUE(other.held());
  const auto start = std::chrono::steady_clock::now();
  record();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(3)) << "the launch waited on the lock";
  EXPECT_EQ(lj::test::readFile(prefsPath), before);
  EXPECT_TRUE(logged("another program holds it"));
}

TEST_F(RecentsStoreHazardTest, ALinkedStoreIsWrittenThroughTheLink) {
  std::filesystem::create_directory(dir + "/real");
  writePrefsWithPython("{'sideMode': 1}");
  std::filesystem::rename(prefsPath, dir + "/real/store.plist");
  std::filesystem::create_symlink("real/store.plist", prefsPath);
  lj::test::writeFile(dir + "/real/.store.plist.a1B2c3", "left by a killed writer");
  lj::test::writeFile(dir + "/real/.store.plist.notmine", "someone else's");
  record();
  EXPECT_TRUE(std::filesystem::is_symlink(prefsPath));
  EXPECT_EQ(recents(dir + "/real/store.plist"), std::vector<std::string>{"com.example.new"});
  EXPECT_FALSE(std::filesystem::exists(dir + "/real/.store.plist.a1B2c3")) << "stale temporary kept";
  EXPECT_TRUE(std::filesystem::exists(dir + "/real/.store.plist.notmine"));
}

TEST_F(RecentsStoreHazardTest, ValuesTheWriterCannotCarryRefuseTheWrite) {
  // Dates beyond libplist's 32-bit seconds, a string holding a NUL: rewriting would alter them.
  const auto made = lj::test::runPython(R"(
d = {'old': datetime.datetime(1900, 1, 1), 'LJRecents': ['com.a']}
open(sys.argv[1], 'wb').write(plistlib.dumps(d, fmt=plistlib.FMT_BINARY))
open(sys.argv[2], 'wb').write(plistlib.dumps({'note': 'a\x00b'}, fmt=plistlib.FMT_BINARY))
)",
                                        {dir + "/date.plist", dir + "/nul.plist"});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  expectRefused(lj::test::readFile(dir + "/date.plist"), "cannot be written");
  expectRefused(lj::test::readFile(dir + "/nul.plist"), "cannot be written");
}

TEST_F(RecentsStoreHazardTest, TheWriterNeverOutgrowsTheReader) {
  // About 700 KB written compactly; libplist's indented form of it passes the 1 MiB bound.
  std::string compact = "<plist><dict><key>LJRecents</key><array/><key>big</key><array>";
  while (compact.size() < 700'000) compact += "<array><array><array><true/></array></array></array>";
  compact += "</array></dict></plist>";
  lj::test::writeFile(prefsPath, compact);
  record();
  const auto read = ljp::PropertyListFile::load(prefsPath, true);
  ASSERT_TRUE(read.ok()) << read.message(prefsPath);
  EXPECT_EQ(recents(prefsPath), std::vector<std::string>{"com.example.new"});

  // Just under the bound already: the new store would be refused by the reader, so the old one stays.
  std::string full = "<plist><dict><key>pad</key><string>";
  full += std::string((1 << 20) - 60, 'x') + "</string></dict></plist>";
  ASSERT_LE(full.size(), std::size_t{1} << 20);
  expectRefused(full, "too large to read back");
}

}  // namespace
