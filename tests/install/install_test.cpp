// The installed launcher: the release build installed into a folder of its own (and, where dpkg-deb is,
// packaged) runs as a user runs it, from another folder with a fresh home, wherever its tree is moved or
// unpacked; it names no build folder; its desktop files, man pages, user service and completions pass the
// desktop's own checks; the package lists every installed file and carries worked-out dependencies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "DumpQueries.h"
#include "Files.h"
#include "InstalledTree.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using lj::test::InstalledTree;
using lj::test::Json;
using lj::test::ProcessResult;
using lj::test::TempDir;

constexpr const char* kApp = "org.example.Writer";

const InstalledTree& installed() {
  static const InstalledTree tree(LJ_INSTALL_STAGE, LJ_INSTALL_PREFIX);
  return tree;
}

bool onPath(const std::string& program) {
  return lj::test::runProcess({"sh", "-c", "command -v \"$0\" >/dev/null", program}).exitStatus == 0;
}

std::vector<std::string> linesOnceWritten(const std::string& file) {
  for (int i = 0; i < 200 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A user's first run of an installed host: a fresh home, another working folder, the desktop's entries in a
// data folder of their own. The host opens the launcher, which lists the application as a recent one, and a
// finger lifts on it; the application writes its arguments, then the program that started it.
void expectInstalledHostLaunches(const InstalledTree& tree, const std::vector<std::string>& extraArgs = {}) {
  TempDir home, work, data;
  ASSERT_TRUE(home.ok() && work.ok() && data.ok());
  const std::string writer = data.file("argv-writer"), out = data.file("argv.txt");
  lj::test::writeFile(writer,
                      "#!/bin/sh\nout=\"$1\"; shift\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                      "readlink \"/proc/$PPID/exe\"; } > \"$out.part\"\nmv \"$out.part\" \"$out\"\n");
  ::chmod(writer.c_str(), 0755);
  lj::test::writeFileMakingFolders(data.file("applications/") + kApp + ".desktop",
                                   "[Desktop Entry]\nType=Application\nName=Argv Writer\nExec=" + writer +
                                       " " + out + " \"two words\" %c\n");
  const std::vector<std::string> env{"HOME=" + home.path(), "XDG_DATA_DIRS=" + data.path(),
                                     "XDG_DATA_HOME",       "XDG_CACHE_HOME",
                                     "XDG_CONFIG_HOME",     "LETTERJUMP_DEVICE_ROOT"};
  std::vector<std::string> argv{tree.path("bin/letterjump"), "--headless", "--catalogue", "xdg"};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  lj::test::ChildProcess host(argv, env, work.path());
  ASSERT_TRUE(host.started());
  host.send(std::string("call addRecentAppId ") + kApp + "\nactivate\ndump\n");
  std::optional<std::pair<double, double>> point;
  while (auto line = host.readLine()) {
    const Json json = Json::parse(*line, nullptr, false);
    if (json.is_object() && json.contains("dump")) {
      point = lj::test::entryCentre(json["dump"], "recentPanel", kApp);
      break;
    }
  }
  ASSERT_TRUE(point) << "the launcher shows the recent application";
  host.send("tap " + std::to_string(point->first) + " " + std::to_string(point->second) + "\n");
  // The host, and with it its start service, stays until the application has written.
  const std::vector<std::string> written = linesOnceWritten(out);
  const ProcessResult ended = host.finish();
  ASSERT_EQ(ended.exitStatus, 0) << ended.err;
  EXPECT_NE(ended.out.find(std::string("{\"launch\":\"") + kApp + "\"}"), std::string::npos) << ended.out;
  EXPECT_EQ(ended.out.find("launchFailed"), std::string::npos) << ended.out;
  // Started by the tree's own start service, with exactly the entry's arguments.
  EXPECT_EQ(written, (std::vector<std::string>{"two words", "Argv Writer",
                                               tree.path("libexec/letterjump/letterjump-start")}));
  // The recents went to the fresh home's device root.
  EXPECT_TRUE(fs::exists(home.file(
      ".local/share/letterjump/device/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist")));
}

TEST(InstalledTree, RunsFromAnotherFolderWithAFreshHome) {
  expectInstalledHostLaunches(installed());
}

TEST(InstalledTree, AMovedTreeStillRuns) {
  TempDir place;
  ASSERT_TRUE(place.ok());
  ASSERT_TRUE(lj::test::copyTree(installed().root(), place.file("first")));
  // Moved once more, so that nothing can lead back to where the copy was made.
  fs::rename(place.file("first"), place.file("moved"));
  expectInstalledHostLaunches(InstalledTree(place.file("moved"), LJ_INSTALL_PREFIX));
}

TEST(InstalledTree, ModulesOptionOverridesTheInstalledFolder) {
  TempDir empty;
  const ProcessResult run = installed().run("letterjump", {"--headless", "--modules", empty.path()},
                                            {"LETTERJUMP_DEVICE_ROOT=" + empty.path()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out.find("init letterjump"), std::string::npos) << "no module was loaded";
  const ProcessResult withModule =
      installed().run("letterjump", {"--headless"}, {"LETTERJUMP_DEVICE_ROOT=" + empty.path()});
  EXPECT_NE(withModule.out.find("init letterjump"), std::string::npos) << withModule.err;
}

TEST(InstalledTree, NoInstalledFileNamesTheBuildOrTheSources) {
  for (const auto& file : installed().files()) {
    const std::string bytes = lj::test::readFile(installed().root() + file);
    for (const char* folder : {LJ_BUILD_DIR, LJ_SOURCE_DIR})
      EXPECT_EQ(bytes.find(folder), std::string::npos) << file << " names " << folder;
  }
}

// Both programs: help on standard output, the one version, errors on standard error with status 2.
TEST(InstalledTree, ProgramsFollowTheCommandLineConventions) {
  for (const std::string program : {"letterjump", "letterjump-prefs"}) {
    SCOPED_TRACE(program);
    const ProcessResult help = installed().run(program, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("usage: " + program, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const ProcessResult version = installed().run(program, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "letterjump " LJ_VERSION "\n");
    const ProcessResult bad = installed().run(program, {"--no-such-option"});
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
  }
}

TEST(InstalledTree, DesktopFilesManPagesAndServicePassTheirChecks) {
  const std::string autostart = installed().root() + "/etc/xdg/autostart/letterjump.desktop";
  const std::string unit = installed().path("lib/systemd/user/letterjump.service");
  ASSERT_TRUE(onPath("desktop-file-validate")) << "scripts/bootstrap installs desktop-file-utils";
  for (const std::string& entry : {installed().path("share/applications/letterjump.desktop"), autostart}) {
    const ProcessResult check = lj::test::runProcess({"desktop-file-validate", entry});
    EXPECT_EQ(check.exitStatus, 0) << entry << ": " << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "") << entry;
  }
  for (const char* page : {"letterjump.1.gz", "letterjump-prefs.1.gz"}) {
    const ProcessResult shown = lj::test::runProcess(
        {"man", "--warnings", "-l", installed().path(std::string("share/man/man1/") + page)},
        {"MANWIDTH=80"});
    EXPECT_EQ(shown.exitStatus, 0) << page;
    EXPECT_EQ(shown.err, "") << page;
    EXPECT_NE(shown.out.find("letterjump " LJ_VERSION), std::string::npos) << page;
  }
  // The unit names the program where this install put it, not where the build was configured to.
  ASSERT_NE(lj::test::readFile(unit).find("\nExecStart=" LJ_INSTALL_PREFIX "/bin/letterjump --resident\n"),
            std::string::npos);
  if (!onPath("systemd-analyze")) GTEST_SKIP() << "no systemd here to verify the unit";
  // The unit as installed, but starting the tree's program (the unit names its final place, which the tree
  // is not installed to); its man page is looked up in the tree. systemd notes a line it ignores without
  // failing, so any note fails the test.
  TempDir runtime;
  const std::string copy = runtime.file("letterjump.service");
  std::string text = lj::test::readFile(unit);
  const std::string exec = "ExecStart=" LJ_INSTALL_PREFIX "/bin/letterjump";
  text.replace(text.find(exec), exec.size(), "ExecStart=" + installed().path("bin/letterjump"));
  lj::test::writeFile(copy, text);
  const ProcessResult verified =
      lj::test::runProcess({"systemd-analyze", "--user", "verify", copy},
                           {"XDG_RUNTIME_DIR=" + runtime.path(), "MANPATH=" + installed().path("share/man")});
  EXPECT_EQ(verified.exitStatus, 0);
  EXPECT_EQ(verified.out + verified.err, "");
}

// What the completions offer, asked as bash asks them, with the tree's programs on the path.
TEST(InstalledTree, CompletionsOfferOptionsCommandsAndKeys) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> offered;
  };
  const std::vector<Case> cases{
      {{"letterjump", "--idi"}, {"--idiom"}},
      {{"letterjump", "--idiom", "t"}, {"tablet"}},
      {{"letterjump", "--res"}, {"--resident"}},
      {{"letterjump-prefs", "fa"}, {"favourite"}},
      {{"letterjump-prefs", "--prefs", "x", "rec"}, {"recents"}},
      {{"letterjump-prefs", "get", "sideM"}, {"sideMode "}},
      {{"letterjump-prefs", "set", "LJFav"}, {"LJFavourite-"}},
      {{"letterjump-prefs", "set", "sideMode", "i"}, {"int"}},
      {{"letterjump-prefs", "hide", "com.example.app", "of"}, {"off"}},
      {{"letterjump-prefs", "--for"}, {"--force"}},
  };
  const std::string completions = installed().path("share/bash-completion/completions/");
  for (const auto& c : cases) {
    std::string words;
    for (const auto& w : c.words) words += " '" + w + "'";
    const std::string function = c.words[0] == "letterjump" ? "_letterjump" : "_letterjump_prefs";
    const std::string script = "source '" + completions + c.words[0] + "'; COMP_WORDS=(" + words +
                               "); COMP_CWORD=" + std::to_string(c.words.size() - 1) + "; " + function +
                               "; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const ProcessResult run = lj::test::runProcess(
        {"bash", "-c", script}, {"PATH=" + installed().path("bin") + ":" + std::string(getenv("PATH"))});
    std::vector<std::string> offered;
    for (std::size_t start = 0, nl; (nl = run.out.find('\n', start)) != std::string::npos; start = nl + 1)
      if (nl > start) offered.push_back(run.out.substr(start, nl - start));
    EXPECT_EQ(offered, c.offered) << words << run.err;
  }
}

// The package, where this machine has dpkg-deb to make one.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(LJ_PACKAGE_DIR).empty()) GTEST_SKIP() << "no dpkg-deb and dpkg-shlibdeps: no package";
    const ProcessResult arch = lj::test::runProcess({"dpkg", "--print-architecture"});
    ASSERT_EQ(arch.exitStatus, 0);
    deb = std::string(LJ_PACKAGE_DIR) + "/letterjump_" LJ_VERSION "_" +
          arch.out.substr(0, arch.out.find('\n')) + ".deb";
    ASSERT_TRUE(fs::exists(deb)) << deb;
  }
  std::string deb;
};

TEST_F(Package, ListsEveryInstalledFile) {
  const ProcessResult listing = lj::test::runProcess({"dpkg-deb", "-c", deb});
  ASSERT_EQ(listing.exitStatus, 0) << listing.err;
  std::set<std::string> packaged;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    // "-rwxr-xr-x root/root 1234 2026-01-01 00:00 ./usr/bin/letterjump", a link followed by " -> target".
    const auto at = line.find(" ./");
    if (at == std::string::npos || line.back() == '/') continue;
    std::string path = line.substr(at + 2);
    path = path.substr(0, path.find(" -> "));
    packaged.insert(path);
  }
  EXPECT_EQ(packaged, installed().files());
  for (const char* file :
       {"/usr/bin/letterjump", "/usr/bin/letterjump-prefs", "/usr/libexec/letterjump/letterjump-host",
        "/usr/libexec/letterjump/letterjump-start", "/usr/libexec/letterjump/letterjump-icons",
        "/usr/lib/letterjump/modules/Letterjump.so", "/usr/lib/letterjump/libljplatform.so",
        "/usr/share/applications/letterjump.desktop", "/usr/share/icons/hicolor/scalable/apps/letterjump.svg",
        "/usr/share/man/man1/letterjump.1.gz", "/usr/share/man/man1/letterjump-prefs.1.gz",
        "/usr/lib/systemd/user/letterjump.service", "/etc/xdg/autostart/letterjump.desktop",
        "/usr/share/bash-completion/completions/letterjump",
        "/usr/share/bash-completion/completions/letterjump-prefs"})
    EXPECT_EQ(packaged.count(file), 1u) << file;
}

TEST_F(Package, CarriesWorkedOutDependenciesAndItsFields) {
  const ProcessResult info = lj::test::runProcess({"dpkg-deb", "-I", deb});
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  const auto field = [&](const std::string& name) {
    const auto at = info.out.find("\n " + name + ": ");
    return at == std::string::npos
               ? std::string()
               : info.out.substr(at + name.size() + 4, info.out.find('\n', at + 1) - at - name.size() - 4);
  };
  EXPECT_EQ(field("Package"), "letterjump");
  EXPECT_EQ(field("Version"), LJ_VERSION);
  EXPECT_FALSE(field("Maintainer").empty());
  EXPECT_FALSE(field("Description").empty());
  // dpkg-shlibdeps names the libraries' packages with the versions the programs need.
  const std::string depends = field("Depends");
  for (const char* library : {"libc6 (>= ", "libglib2.0-0 (>= ", "libcairo2 (>= ", "libplist3 (>= "})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in: " << depends;
}

TEST_F(Package, TheUnpackedTreeRuns) {
  TempDir unpacked;
  ASSERT_TRUE(unpacked.ok());
  const ProcessResult extract = lj::test::runProcess({"dpkg-deb", "-x", deb, unpacked.path()});
  ASSERT_EQ(extract.exitStatus, 0) << extract.err;
  expectInstalledHostLaunches(InstalledTree(unpacked.path(), "/usr"));
}

TEST_F(Package, LintianReportsNoError) {
  if (!onPath("lintian")) GTEST_SKIP() << "no lintian here (scripts/bootstrap installs it)";
  const ProcessResult report =
      lj::test::runProcess({"lintian", "--tag-display-limit", "0", deb}, {}, std::chrono::seconds(300));
  std::istringstream lines(report.out);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  EXPECT_EQ(report.exitStatus, 0) << report.err;
}

}  // namespace
