// Finishing file replaces behind their writers: with a flusher installed a write returns once its new bytes
// are in place, the folder's flush and the old file's release follow on the flusher's thread in order, and
// nothing handed over is dropped when the flusher goes away. Without one, a write finishes them itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Files.h"
#include "TempDir.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/FlushBehind.h"

namespace {

using ljp::AtomicFile;
using ljp::FlushBehind;

class FlushBehindTest : public ::testing::Test {
 protected:
  struct Seen {
    AtomicFile::Step step;
    std::thread::id thread;
  };

  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    lj::test::writeFile(store(), "old");
    AtomicFile::setStepHookForTesting([this](AtomicFile::Step step) -> std::error_code {
      std::lock_guard lock(mutex);
      seen.push_back({step, std::this_thread::get_id()});
      return {};
    });
  }
  void TearDown() override {
    AtomicFile::setFlushBehind(nullptr);
    AtomicFile::setStepHookForTesting(nullptr);
  }

  std::string store() const { return dir.file("store.plist"); }

  // The folder flushes seen so far, and how many of them ran on the calling thread.
  std::pair<int, int> folderFlushes() {
    std::lock_guard lock(mutex);
    int all = 0, here = 0;
    for (const auto& s : seen) {
      if (s.step != AtomicFile::Step::SyncFolder) continue;
      ++all;
      here += s.thread == std::this_thread::get_id();
    }
    return {all, here};
  }

  // Whether this process still holds a file that was replaced (its link count fell to zero).
  static bool holdsAReplacedFile(const std::string& path) {
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const auto target = std::filesystem::read_symlink(fd.path(), ec);
      if (!ec && target.string() == path + " (deleted)") return true;
    }
    return false;
  }

  lj::test::TempDir dir;
  std::mutex mutex;
  std::vector<Seen> seen;
};

TEST_F(FlushBehindTest, AWriteLeavesTheFolderFlushAndTheOldFileToTheFlusher) {
  auto flusher = std::make_shared<FlushBehind>();
  AtomicFile::setFlushBehind(flusher);
  // The flusher is held up, so what the write left to it is still waiting when the write returns.
  std::promise<void> gate;
  flusher->post([opened = gate.get_future().share()] { opened.wait(); });

  ASSERT_FALSE(AtomicFile::write(store(), "new"));
  EXPECT_EQ(lj::test::readFile(store()), "new");
  EXPECT_EQ(folderFlushes().first, 0);
  EXPECT_TRUE(holdsAReplacedFile(store())) << "the old file's release was left to the flusher";

  gate.set_value();
  flusher->settle();
  EXPECT_EQ(folderFlushes(), std::make_pair(1, 0)) << "one flush, on the flusher's thread";
  EXPECT_FALSE(holdsAReplacedFile(store()));
  std::lock_guard lock(mutex);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().step, AtomicFile::Step::SyncFolder) << "the folder is flushed after every other step";
}

TEST_F(FlushBehindTest, WithoutAFlusherTheWriteFinishesItself) {
  ASSERT_FALSE(AtomicFile::write(store(), "new"));
  EXPECT_EQ(folderFlushes(), std::make_pair(1, 1));
  EXPECT_FALSE(holdsAReplacedFile(store()));
}

TEST_F(FlushBehindTest, AFlusherThatGoesAwayFinishesWhatItWasHanded) {
  auto flusher = std::make_shared<FlushBehind>();
  AtomicFile::setFlushBehind(flusher);
  // A slow task first, so that the writes' flushes are still queued when the flusher is let go.
  flusher->post([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  for (const char* bytes : {"one", "two", "three"}) ASSERT_FALSE(AtomicFile::write(store(), bytes));
  AtomicFile::setFlushBehind(nullptr);
  flusher.reset();
  EXPECT_EQ(folderFlushes(), std::make_pair(3, 0));
  EXPECT_FALSE(holdsAReplacedFile(store()));
  EXPECT_EQ(lj::test::readFile(store()), "three");
}

TEST_F(FlushBehindTest, TasksRunInTheOrderTheyWereHandedOver) {
  FlushBehind flusher;
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) flusher.post([&order, i] { order.push_back(i); });
  flusher.settle();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

}  // namespace
