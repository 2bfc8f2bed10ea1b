// Launching for real: with the desktop-entry catalogue a launch starts the application through GIO, with the
// entry's arguments and field codes and no shell; a launch that fails is reported and the host stays usable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "HostProcess.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using lj::test::Json;

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
    // The program writes each argument it was given on a line of its own.
    program = dir.file("argv-writer");
    std::ofstream(program)
        << "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
           "\"$out.part\"\nmv \"$out.part\" \"$out\"\n";
    ::chmod(program.c_str(), 0755);
  }
  void addEntry(const std::string& id, const std::string& exec) {
    fs::create_directories(dir.file("data/applications"));
    std::ofstream(dir.file("data/applications/" + id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=Argv Writer\nExec=" << exec << "\n";
  }
  // Lists `id` as a recent application, opens the launcher and taps its entry.
  std::string tapRecent(const std::string& id) {
    auto setup = lj::test::runScript("call addRecentAppId " + id + "\nactivate\ndump\n", args(), dir.path());
    EXPECT_EQ(setup.exitStatus, 0) << setup.errors;
    const auto point = lj::test::entryCentre(setup.dumps().at(0), "recentPanel", id);
    if (!point) return "";
    return "activate\ntap " + std::to_string(point->first) + " " + std::to_string(point->second) + "\n";
  }
  std::vector<std::string> args() const { return {"--catalogue", "xdg", "--prefs", dir.file("prefs.plist")}; }
  static std::vector<std::string> linesOnceWritten(const std::string& file) {
    for (int i = 0; i < 200 && !fs::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  lj::test::TempDir dir;
  std::string program;
};

TEST_F(LaunchTest, TheEntrysProgramRunsWithExactlyItsArgumentsAndNoShell) {
  const std::string out = dir.file("argv.txt");
  // Quoted words, an escaped dollar, a percent, the name and file field codes, and a file code with no file.
  addEntry("org.example.Writer",
           program + " " + out + R"( "two words" "dollar \\$HOME" semi;colon 100%% %c %k %f)");
  std::string tap = tapRecent("org.example.Writer");
  ASSERT_FALSE(tap.empty());
  auto run = lj::test::runScript(tap + "activate\ndump\n", args(), dir.path());
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.all("launch"), (std::vector<Json>{"org.example.Writer"}));
  EXPECT_TRUE(run.all("launchFailed").empty());
  EXPECT_EQ(linesOnceWritten(out),
            (std::vector<std::string>{"two words", "dollar $HOME", "semi;colon", "100%", "Argv Writer",
                                      dir.file("data/applications/org.example.Writer.desktop")}));
  ASSERT_EQ(run.dumps().size(), 1u);
  EXPECT_NE(lj::test::findInDump(run.dumps()[0], "class", "LJView"), nullptr) << "the launcher opens again";
}

TEST_F(LaunchTest, AFailedLaunchIsReportedAndTheHostStaysUsable) {
  addEntry("org.example.Gone", program + " " + dir.file("never.txt"));
  std::string tap = tapRecent("org.example.Gone");
  ASSERT_FALSE(tap.empty());
  // The program goes after the catalogue was read: the launch cannot find it.
  lj::test::HostProcess host({"--headless", "--catalogue", "xdg", "--prefs", dir.file("prefs.plist")},
                             dir.path());
  host.send("activate\ndeactivate\n");
  while (auto line = host.readLine())
    if (line->find("deactivate") != std::string::npos) break;
  fs::remove(program);
  host.send(tap + "activate\ndump\n");
  auto out = host.finish();
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  EXPECT_EQ(out.all("launch"), (std::vector<Json>{"org.example.Gone"}));
  auto failed = out.all("launchFailed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["identifier"], "org.example.Gone");
  EXPECT_FALSE(failed[0]["error"].get<std::string>().empty());
  ASSERT_EQ(out.dumps().size(), 1u);
  EXPECT_NE(lj::test::findInDump(out.dumps()[0], "class", "LJView"), nullptr);
}

}  // namespace
