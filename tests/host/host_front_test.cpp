// The `letterjump` program answers the resident host's commands itself, with only the C and C++ runtimes
// loaded, so that a key bound to `letterjump --trigger` does not pay for the host's libraries; everything
// else it hands to the host program, which it finds beside it (tests elsewhere run scripts, the window, the
// demo and the resident host through it).
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoaderTrace.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using lj::test::TempDir;

// The C and C++ runtimes (and, in the sanitizer build, the sanitizers' own), by the start of their file
// names.
bool isRuntime(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  for (const char* runtime :
       {"ld-linux", "libc.so", "libm.so", "libmvec.so", "libgcc_s.so", "libstdc++.so", "libpthread.so",
        "libdl.so", "librt.so", "libasan.so", "libubsan.so", "liblsan.so"})
    if (name.rfind(runtime, 0) == 0) return true;
  return false;
}

// Whether `program` names a loader to start it: a statically linked program loads nothing at all.
bool hasLoader(const std::string& program) {
  std::ifstream in(program, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return true;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    in.seekg(std::streamoff(header.e_phoff + std::uint64_t(i) * header.e_phentsize));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return true;
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

// A runtime folder of this user's with no resident host in it.
std::vector<std::string> runtimeEnvironment(const TempDir& dir) {
  const std::string runtime = dir.file("run");
  fs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  return {"XDG_RUNTIME_DIR=" + runtime};
}

TEST(Front, CommandsWithNoHostAnswerWithOnlyTheRuntimesLoaded) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"--trigger", "--no-start"}, "letterjump: no resident host runs (and --no-start was given)\n"},
      {{"--hide"}, "letterjump: no resident host runs; start one with letterjump --resident\n"},
      {{"--quit"}, "letterjump: no resident host runs; start one with letterjump --resident\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::vector<std::string> argv{LJ_HOST_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto run = lj::test::runTracingLibraries(argv, runtimeEnvironment(dir));
    EXPECT_EQ(run.result.exitStatus, 1);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, c.message);
    // The release build links the runtimes in; the sanitizer build loads them.
    if (!hasLoader(LJ_HOST_BINARY)) {
      EXPECT_TRUE(run.libraries.empty());
      continue;
    }
    ASSERT_FALSE(run.libraries.empty()) << "the loader wrote no trace";
    for (const auto& library : run.libraries) EXPECT_TRUE(isRuntime(library)) << library << " was loaded";
  }
}

// Everything but a command is the host program's: its libraries are loaded, in the same process.
TEST(Front, OtherUsesRunTheHostProgram) {
  const auto run = lj::test::runTracingLibraries({LJ_HOST_BINARY, "--version"});
  EXPECT_EQ(run.result.exitStatus, 0);
  bool platform = false;
  for (const auto& library : run.libraries)
    platform = platform || fs::path(library).filename() == "libljplatform.so";
  EXPECT_TRUE(platform) << "the host program did not run";
}

// Alone in a folder, the program still answers the commands, and says why it cannot do anything else.
TEST(Front, WithoutTheHostProgramCommandsStillWorkAndTheRestFailsClearly) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string alone = dir.file("letterjump");
  ASSERT_TRUE(fs::copy_file(LJ_HOST_BINARY, alone));
  const std::vector<std::string> env = runtimeEnvironment(dir);

  const auto hide = lj::test::runProcess({alone, "--hide"}, env);
  EXPECT_EQ(hide.exitStatus, 1);
  EXPECT_EQ(hide.err, "letterjump: no resident host runs; start one with letterjump --resident\n");

  const std::vector<std::vector<std::string>> uses{{"--version"}, {"--headless"}, {"--bad"}};
  for (const auto& args : uses) {
    SCOPED_TRACE(args.front());
    std::vector<std::string> argv{alone};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = lj::test::runProcess(argv, env);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("letterjump: cannot run the host program ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("letterjump-host: No such file or directory"), std::string::npos) << run.err;
  }
}

}  // namespace
