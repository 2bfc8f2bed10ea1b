// Reading the script: lines as they arrive, a bound on a line's length, and a read error told apart from
// the end of the script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "HostProcess.h"
#include "TempDir.h"
#include "script/LineReader.h"

namespace {

using Status = host::LineReader::Status;

class ScriptReadingTest : public ::testing::Test {
 protected:
  // Everything the reader gives for `input` written into a pipe, the statuses with the lines they gave.
  static std::vector<std::pair<Status, std::string>> readAll(const std::string& input) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
      // A trickle of small writes, as a driving program sends them.
      for (std::size_t done = 0; done < input.size(); done += 4093)
        EXPECT_GT(::write(fds[1], input.data() + done, std::min<std::size_t>(4093, input.size() - done)), 0);
      ::close(fds[1]);
    });
    host::LineReader reader(fds[0]);
    std::vector<std::pair<Status, std::string>> out;
    for (;;) {
      std::string line;
      Status s = reader.next(&line);
      out.emplace_back(s, s == Status::Line ? line : std::string());
      if (s != Status::Line) break;
    }
    writer.join();
    ::close(fds[0]);
    return out;
  }
  lj::test::TempDir dir;
};

TEST_F(ScriptReadingTest, LinesUpToTheBoundAreReadAndALongerOneEndsTheScript) {
  const std::string longest(host::LineReader::kMaxLineBytes, 'x');
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::pair<Status, std::string>> expected;
  };
  const Case cases[] = {
      {"empty", "", {{Status::End, ""}}},
      {"last line without newline", "a\nb", {{Status::Line, "a"}, {Status::Line, "b"}, {Status::End, ""}}},
      {"blank lines kept",
       "\n\na\n",
       {{Status::Line, ""}, {Status::Line, ""}, {Status::Line, "a"}, {Status::End, ""}}},
      {"longest line", longest + "\nz\n", {{Status::Line, longest}, {Status::Line, "z"}, {Status::End, ""}}},
      {"longest last line", longest, {{Status::Line, longest}, {Status::End, ""}}},
      {"one byte too long", "a\n" + longest + "x\nz\n", {{Status::Line, "a"}, {Status::TooLong, ""}}},
      {"too long without newline", longest + "x", {{Status::TooLong, ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(readAll(c.input), c.expected) << c.name;
}

TEST_F(ScriptReadingTest, AReadErrorIsReportedWithItsErrno) {
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  host::LineReader reader(folder);
  std::string line;
  EXPECT_EQ(reader.next(&line), Status::Error);
  EXPECT_EQ(reader.error(), EISDIR);
  EXPECT_EQ(reader.next(&line), Status::Error) << "nothing more after an error";
  ::close(folder);
}

TEST_F(ScriptReadingTest, TheHostEndsWithStatusTwoAndNamesTheErrorOrTheLine) {
  // Reading a process's own memory at offset 0 fails with EIO: a real read error behind a file that opens.
  auto unreadable = lj::test::runScript("", {"--script", "/proc/self/mem"}, dir.path());
  EXPECT_EQ(unreadable.exitStatus, 2);
  EXPECT_NE(unreadable.errors.find("cannot read line 1: Input/output error"), std::string::npos)
      << unreadable.errors;

  auto tooLong =
      lj::test::runScript("activate\n" + std::string(host::LineReader::kMaxLineBytes + 1, ' ') + "\ndump\n",
                          {"--prefs", dir.file("prefs.plist")}, dir.path());
  EXPECT_EQ(tooLong.exitStatus, 2);
  EXPECT_NE(tooLong.errors.find("script line 2: longer than 65536 bytes"), std::string::npos)
      << tooLong.errors;
  EXPECT_EQ(tooLong.all("log").size(), 2u) << "the line before ran";
  EXPECT_TRUE(tooLong.dumps().empty()) << "the line after did not";
}

}  // namespace
