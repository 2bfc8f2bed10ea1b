// The recents write under a failing disk and a killed process: every system call of the write in turn is
// killed or failed, and the store always holds the old content or the new one, whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "ChildProcess.h"
#include "Files.h"
#include "LauncherHarness.h"
#include "PythonPlist.h"
#include "TempDir.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/PropertyList.h"

namespace {

using lj::test::LauncherHarness;
using ljp::AtomicFile;

class RecentsWriteFaultTest : public LauncherHarness {
 protected:
  void TearDown() override {
    AtomicFile::setStepHookForTesting(nullptr);
    LauncherHarness::TearDown();
  }

  void record() { LetterjumpController::sharedInstance()->addRecentAppId(u"com.example.new"); }

  // Runs `body` in a child process; its wait status.
  static int inChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  // The names in the store's folder that are not the store, its lock or the script that wrote it.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename();
      if (name != "prefs.plist" && name != "prefs.plist.lock" && name != "write.py") out.push_back(name);
    }
    return out;
  }

  // The settings other than the recents, which no write may touch.
  void expectOtherSettingsIntact(const std::string& context) {
    const auto read = ljp::PropertyListFile::readDictionary(prefsPath);
    ASSERT_TRUE(read) << context;
    EXPECT_EQ(read->get(u"sideMode")->intValue(), 2) << context;
    EXPECT_EQ(*read->get(u"name")->as<std::u16string>(), u"caf\u00e9") << context;
  }

  static constexpr const char* kOldStore = "{'sideMode': 2, 'name': 'caf\\u00e9', 'LJRecents': ['com.a']}";
};

TEST_F(RecentsWriteFaultTest, KilledAtEachStepTheStoreIsOldOrNewWhole) {
  startUp();
  for (const bool binary : {false, true}) {
    writePrefsWithPython(kOldStore, binary);
    const std::string before = lj::test::readFile(prefsPath);
    ASSERT_EQ(inChild([&] { record(); }), 0);
    const std::string after = lj::test::readFile(prefsPath);
    ASSERT_NE(after, before);

    int killPoints = 0;
    for (int killAt = 0;; ++killAt) {
      lj::test::writeFile(prefsPath, before);
      const int status = inChild([&] {
        int step = 0;
        AtomicFile::setStepHookForTesting([&](AtomicFile::Step) -> std::error_code {
          if (step++ == killAt) ::raise(SIGKILL);
          return {};
        });
        record();
      });
      if (WIFEXITED(status)) break;  // the write ran whole before its step came
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      ++killPoints;
      const std::string now = lj::test::readFile(prefsPath);
      EXPECT_TRUE(now == before || now == after) << "torn store after a kill at step " << killAt;
      expectOtherSettingsIntact("kill at step " + std::to_string(killAt));

      // The next write clears what the killed one left.
      ASSERT_EQ(inChild([&] { record(); }), 0);
      EXPECT_EQ(lj::test::readFile(prefsPath), after);
      EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "after a kill at step " << killAt;
    }
    EXPECT_GE(killPoints, 9) << "every system call of the write is a kill point";
    std::printf("[ kill points ] %s store: %d\n", binary ? "binary" : "XML", killPoints);
  }
}

TEST_F(RecentsWriteFaultTest, EachStepFailingWithEachErrorKeepsTheOldStore) {
  startUp();
  writePrefsWithPython(kOldStore);
  const std::string before = lj::test::readFile(prefsPath);
  int faultPoints = 0;
  for (const int error : {ENOSPC, EIO, EACCES}) {
    for (int failAt = 0;; ++failAt) {
      lj::test::writeFile(prefsPath, before);
      logs.clear();
      int step = 0;
      bool reached = false;
      AtomicFile::setStepHookForTesting([&](AtomicFile::Step) -> std::error_code {
        if (step++ != failAt) return {};
        reached = true;
        return {error, std::generic_category()};
      });
      record();
      AtomicFile::setStepHookForTesting(nullptr);
      if (!reached) break;
      ++faultPoints;
      const std::string context = std::string(std::strerror(error)) + " at step " + std::to_string(failAt);
      const std::string now = lj::test::readFile(prefsPath);
      const auto read = ljp::PropertyListFile::readDictionary(prefsPath);
      ASSERT_TRUE(read) << context;
      const auto recents = read->get(u"LJRecents")->as<ljp::PlistArray>();
      if (now != before) {
        // Only the folder's flush comes after the rename; the new store is in place then.
        EXPECT_EQ(recents->size(), 2u) << context;
      } else {
        EXPECT_FALSE(logs.empty()) << context << ": the skipped write was not logged";
      }
      expectOtherSettingsIntact(context);
      EXPECT_EQ(leftovers(), std::vector<std::string>{}) << context;
    }
  }
  EXPECT_GE(faultPoints, 27);
  std::printf("[ fault points ] %d\n", faultPoints);
}

}  // namespace
