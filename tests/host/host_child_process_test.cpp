// The child-process support every end-to-end test stands on: arguments reach the program as given, with no
// shell between to split or expand them, the environment changes apply, and a child that hangs is stopped at
// the time limit instead of holding the test program.
#include <gtest/gtest.h>

#include <chrono>

#include "ChildProcess.h"
#include "PythonPlist.h"

namespace {

using namespace std::chrono_literals;

// The children are small Python programs that print what they received, so the checks compare what
// really crossed the process boundary. runProcess and runPython run a child to its end and return
// everything at once, while ChildProcess exchanges lines with a live child until finish() collects
// the result.
class ChildProcessTest : public ::testing::Test {};

TEST_F(ChildProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
  // A shell would split, expand or run each of these, and would lose the empty one.
  const std::vector<std::string> awkward{"it's", "a b", "$HOME", "*", "; exit 3", "\"q\"", ""};
  // repr puts quotes around each argument, which makes spaces and the empty string visible. With
  // -c, sys.argv[0] is the option itself, so the arguments start at 1.
  std::vector<std::string> argv{LJ_PYTHON3, "-c", "import sys\nfor a in sys.argv[1:]: print(repr(a))"};
  argv.insert(argv.end(), awkward.begin(), awkward.end());
  const auto r = lj::test::runProcess(argv);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "\"it's\"\n'a b'\n'$HOME'\n'*'\n'; exit 3'\n'\"q\"'\n''\n");
}

TEST_F(ChildProcessTest, EnvironmentChangesReplaceAndAdd) {
  // get() prints None for a variable that is not set, where indexing would end the script with an
  // error.
  const auto r =
      lj::test::runPython("import os\nprint(os.environ.get('HOME'), os.environ.get('LJ_TEST_EXTRA'))");
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto changed = lj::test::runProcess(
      {LJ_PYTHON3, "-c", "import os\nprint(os.environ['HOME'], os.environ['LJ_TEST_EXTRA'])"},
      {"HOME=/nowhere", "LJ_TEST_EXTRA=x y"});
  ASSERT_EQ(changed.exitStatus, 0) << changed.err;
  EXPECT_EQ(changed.out, "/nowhere x y\n");
  EXPECT_NE(r.out, changed.out) << "the test process's own environment is left alone";
}

TEST_F(ChildProcessTest, ExitStatusOutputAndErrorsAreKeptApart) {
  // The script does not import sys, so runPython has to provide it.
  const auto r = lj::test::runPython("sys.stdout.write('out'); sys.stderr.write('err'); sys.exit(7)");
  EXPECT_EQ(r.exitStatus, 7);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
  // A program that cannot be started gives -1, as a killed one does; timedOut tells them apart.
  EXPECT_EQ(lj::test::runProcess({"/nonexistent/program"}).exitStatus, -1);
}

TEST_F(ChildProcessTest, AHungChildIsKilledAtTheTimeLimit) {
  const auto start = std::chrono::steady_clock::now();
  // Output to a pipe is buffered, so without the flush "ready" would not arrive while the child
  // sleeps.
  lj::test::ChildProcess child(
      {LJ_PYTHON3, "-c", "import sys, time\nprint('ready', flush=True)\ntime.sleep(60)"});
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.readLine(), "ready");
  EXPECT_EQ(child.readLine(200ms), std::nullopt) << "no second line comes";
  EXPECT_TRUE(child.running());
  const auto r = child.finish(300ms);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.exitStatus, -1);
  // Well under the child's 60 seconds of sleep, so it cannot have ended by itself, yet generous
  // for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(ChildProcessTest, LinesAreAnsweredOneAtATime) {
  lj::test::ChildProcess child(
      {LJ_PYTHON3, "-c", "import sys\nfor line in sys.stdin: print(line.strip().upper(), flush=True)"});
  ASSERT_TRUE(child.started());
  child.send("first\n");
  EXPECT_EQ(child.readLine(), "FIRST");
  // Two lines in one write must still come back one per call.
  child.send("second\nthird\n");
  EXPECT_EQ(child.readLine(), "SECOND");
  EXPECT_EQ(child.readLine(), "THIRD");
  // The child's loop ends only at the end of its input, so finish() must close that for the exit
  // status to be 0.
  const auto r = child.finish();
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_FALSE(r.timedOut);
}

}  // namespace
