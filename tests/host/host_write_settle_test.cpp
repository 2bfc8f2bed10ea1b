// The host finishes its file writes on a thread of its own: a script line returns only once what it wrote is
// on disk, a host that goes away finishes what it was left, and after it each write finishes itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Host.h"
#include "TempDir.h"
#include "platform/base/Utf.h"
#include "platform/services/Runtime.h"
#include "platform/store/AtomicFile.h"
#include "script/Script.h"

namespace {

using ljp::AtomicFile;

// Stands in for the launcher's controller: a call writes the file it was made for.
class WritingController : public ljp::Object {
 public:
  explicit WritingController(std::string file) : file_(std::move(file)) {}
  const char* className() const override { return "LetterjumpController"; }
  bool perform(std::string_view selector, const std::vector<std::u16string>& args) override {
    return selector == "addRecentAppId" && !AtomicFile::write(file_, ljp::utf8FromUtf16(args.at(0)));
  }

 private:
  std::string file_;
};

class HostWriteSettleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    std::filesystem::create_directories(dir.file("modules"));
    options.modules = dir.file("modules");
    options.prefs = dir.file("prefs.plist");
    auto controller = std::make_shared<WritingController>(dir.file("written"));
    ljp::Runtime::registerClass("LetterjumpController", std::make_shared<ljp::FunctionRuntimeClass>(
                                                            [controller] { return controller; }));
    // The folder's flush is slow, so that a caller that does not wait for it returns before it is done.
    AtomicFile::setStepHookForTesting([this](AtomicFile::Step step) -> std::error_code {
      if (step != AtomicFile::Step::SyncFolder) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      flushedOnWriter = std::this_thread::get_id() == writer;
      ++flushes;
      return {};
    });
  }
  void TearDown() override {
    AtomicFile::setStepHookForTesting(nullptr);
    ljp::Runtime::registerClass("LetterjumpController", nullptr);
  }

  bool run(host::Script& script, const std::string& line) {
    std::optional<host::Script::Command> command;
    std::string error;
    return host::Script::parseLine(line, &command, &error) && command && script.execute(*command, &error);
  }

  lj::test::TempDir dir;
  host::Options options;
  const std::thread::id writer = std::this_thread::get_id();
  std::atomic<int> flushes{0};
  std::atomic<bool> flushedOnWriter{false};
};

TEST_F(HostWriteSettleTest, ALineReturnsOnceWhatItWroteIsOnDisk) {
  host::Host host(options);
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  host::Script script(host);
  ASSERT_TRUE(run(script, "call addRecentAppId com.example.one"));
  EXPECT_EQ(flushes, 1);
  EXPECT_FALSE(flushedOnWriter) << "the host's own thread flushes, not the writer";
  ASSERT_TRUE(run(script, "call addRecentAppId com.example.two"));
  EXPECT_EQ(flushes, 2);
}

TEST_F(HostWriteSettleTest, AHostThatGoesAwayFinishesItsFlushesAndLeavesTheNextToTheirWriters) {
  {
    host::Host host(options);
    std::string error;
    ASSERT_TRUE(host.start(&error)) << error;
    ASSERT_FALSE(AtomicFile::write(dir.file("written"), "one"));
  }
  EXPECT_EQ(flushes, 1);
  EXPECT_FALSE(flushedOnWriter);
  ASSERT_FALSE(AtomicFile::write(dir.file("written"), "two"));
  EXPECT_EQ(flushes, 2);
  EXPECT_TRUE(flushedOnWriter);
}

}  // namespace
