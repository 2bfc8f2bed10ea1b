// Output that cannot be written is an error: a headless host whose standard output or error fails ends with
// status 1 and says so where it still can, rather than run on unheard.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

namespace {

TEST(OutputTest, AWriteThatFailsEndsTheHostWithStatusOne) {
  lj::test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string dumps;
  for (int i = 0; i < 200; ++i) dumps += "dump\n";
  struct Case {
    const char* what;
    const char* redirect;  // for the shell that starts the host
    std::string script;
    int status;
    const char* message;  // on standard error, when it can be written
  } cases[] = {
      {"standard output full", ">/dev/full", dumps, 1,
       "cannot write standard output: No space left on device"},
      {"standard error full, a bad line to report", "2>/dev/full", "dump\nbogus\n", 1, nullptr},
      {"standard error full, nothing written to it", "2>/dev/full", "dump\n", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lj::test::writeFile(dir.file("script"), c.script);
    const auto result =
        lj::test::runProcess({"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirect,
                              LJ_HOST_BINARY, "--headless", "--script", dir.file("script")},
                             {"LETTERJUMP_DEVICE_ROOT=" + dir.path()});
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    if (c.message) {
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
  }
}

}  // namespace
