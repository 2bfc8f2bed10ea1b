// The desktop-entry catalogue kept in memory: a change to an applications folder shows at the next request,
// with inotify or without it, and a request with nothing changed costs no file-system call beyond the change
// check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Files.h"
#include "HostProcess.h"
#include "TempDir.h"
#include "apps/CatalogueXdg.h"

namespace {

namespace fs = std::filesystem;
using lj::test::Json;
using lj::test::writeFileMakingFolders;

std::string entry(const std::string& name) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\nIcon=app\n";
}

std::map<std::string, std::string> namesById(const std::vector<ljp::CatalogueEntry>& apps) {
  std::map<std::string, std::string> names;
  for (const auto& app : apps)
    names[std::string(app.identifier.begin(), app.identifier.end())] =
        std::string(app.displayName.begin(), app.displayName.end());
  return names;
}

class CatalogueChangesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    host::CatalogueFs::setHookForTesting(nullptr);
    host::FolderWatch::refuseInotifyForTesting(false);
  }
  // The file-system calls of one request for the applications that are not change checks.
  std::vector<std::string> callsBeyondTheCheck(host::CatalogueXdg& catalogue) {
    std::vector<std::string> calls;
    host::CatalogueFs::setHookForTesting([&](const char* kind, const std::string& path) {
      if (std::string(kind) != "check") calls.push_back(std::string(kind) + " " + path);
    });
    catalogue.applications();
    for (const auto& app : catalogue.applications()) catalogue.icon(59, app.identifier);
    host::CatalogueFs::setHookForTesting(nullptr);
    return calls;
  }

  lj::test::TempDir dir;
  const fs::path user = dir.file("user"), system = dir.file("system");
};

TEST_F(CatalogueChangesTest, EachChangeShowsAtTheNextRequestAndNothingElseIsRead) {
  for (int i = 0; i < 20; ++i)
    writeFileMakingFolders(
        system / "applications" / (std::string("a").append(std::to_string(i)) + ".desktop"), entry("A"));
  writeFileMakingFolders(system / "icons/hicolor/48x48/apps/app.png", "");
  host::CatalogueXdg catalogue({user.string(), system.string()});
  ASSERT_EQ(catalogue.applications().size(), 20u);
  EXPECT_EQ(callsBeyondTheCheck(catalogue), std::vector<std::string>{});

  // Added, edited in place, removed, in a new folder, in a folder that did not exist (the user's).
  writeFileMakingFolders(system / "applications/new.desktop", entry("New"));
  EXPECT_EQ(namesById(catalogue.applications()).count("new"), 1u);
  std::ofstream(system / "applications/a1.desktop", std::ios::trunc) << entry("Edited");
  EXPECT_EQ(namesById(catalogue.applications())["a1"], "Edited");
  fs::remove(system / "applications/a2.desktop");
  EXPECT_EQ(namesById(catalogue.applications()).count("a2"), 0u);
  writeFileMakingFolders(system / "applications/sub/inner.desktop", entry("Inner"));
  EXPECT_EQ(namesById(catalogue.applications()).count("sub-inner"), 1u);
  writeFileMakingFolders(user / "applications/a3.desktop", entry("Mine"));
  EXPECT_EQ(namesById(catalogue.applications())["a3"], "Mine");
  fs::remove_all(system / "applications/sub");
  EXPECT_EQ(namesById(catalogue.applications()).count("sub-inner"), 0u);
  EXPECT_EQ(catalogue.applications().size(), 20u);

  // A change reads the entries of the changed folder that changed, not every entry.
  std::vector<std::string> reads;
  host::CatalogueFs::setHookForTesting([&](const char* kind, const std::string& path) {
    if (std::string(kind) == "read") reads.push_back(path);
  });
  writeFileMakingFolders(system / "applications/another.desktop", entry("Another"));
  catalogue.applications();
  host::CatalogueFs::setHookForTesting(nullptr);
  EXPECT_EQ(reads, std::vector<std::string>{(system / "applications/another.desktop").string()});
  EXPECT_EQ(callsBeyondTheCheck(catalogue), std::vector<std::string>{});
}

TEST_F(CatalogueChangesTest, AnIconAddedToTheThemeIsFoundAtTheNextRequest) {
  writeFileMakingFolders(system / "applications/a.desktop", entry("A"));
  host::CatalogueXdg catalogue({system.string()});
  catalogue.applications();
  EXPECT_EQ(catalogue.iconFileForTesting("app", 96), "");
  writeFileMakingFolders(system / "icons/hicolor/96x96/apps/app.png", "");
  catalogue.applications();
  EXPECT_EQ(catalogue.iconFileForTesting("app", 96), (system / "icons/hicolor/96x96/apps/app.png").string());
}

// One host process, driven through a pipe as a user's session would be.
TEST_F(CatalogueChangesTest, OneHostSeesEachChangeAtItsNextActivation) {
  writeFileMakingFolders(user / "applications/keep.desktop", entry("Keep"));
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  setenv("XDG_DATA_DIRS", system.c_str(), 1);
  lj::test::HostProcess host({"--headless", "--catalogue", "xdg", "--prefs", dir.file("prefs.plist")},
                             dir.path());
  ASSERT_TRUE(host.started());
  auto titles = [&] {
    host.send("activate\ndump\ndeactivate\n");
    while (auto line = host.readLine()) {
      Json json = Json::parse(*line, nullptr, false);
      if (!json.contains("dump")) continue;
      const Json* strip = lj::test::findInDump(json["dump"], "name", "alphabetPanel");
      return strip ? (*strip)["titles"] : Json();
    }
    return Json();
  };
  EXPECT_EQ(titles(), (Json{{"K", {"keep"}}}));
  writeFileMakingFolders(user / "applications/added.desktop", entry("Added"));
  EXPECT_EQ(titles(), (Json{{"A", {"added"}}, {"K", {"keep"}}}));
  std::ofstream(user / "applications/added.desktop", std::ios::trunc) << entry("Zebra");
  EXPECT_EQ(titles(), (Json{{"K", {"keep"}}, {"Z", {"added"}}}));
  fs::remove(user / "applications/added.desktop");
  EXPECT_EQ(titles(), (Json{{"K", {"keep"}}}));
  writeFileMakingFolders(system / "applications/late.desktop",
                         entry("Late"));  // a folder created after the start
  EXPECT_EQ(titles(), (Json{{"K", {"keep"}}, {"L", {"late"}}}));
  EXPECT_EQ(host.finish().exitStatus, 0);
}

TEST_F(CatalogueChangesTest, WithoutInotifyAnEditInPlaceShowsAtTheNextRequestAndTheWatchesAreAskedForAgain) {
  writeFileMakingFolders(system / "applications/fruit.desktop", entry("Apple"));
  writeFileMakingFolders(system / "applications/other.desktop", entry("Other"));
  // As when the user's inotify instances or watches are used up.
  host::FolderWatch::refuseInotifyForTesting(true);
  host::CatalogueXdg catalogue({system.string()});
  ASSERT_EQ(namesById(catalogue.applications())["fruit"], "Apple");

  // Edited in place: the same file, the same size, in the same second; the folder's own stamp stays.
  const auto folderTime = fs::last_write_time(system / "applications");
  {
    std::ofstream in(system / "applications/fruit.desktop", std::ios::in | std::ios::out);
    in.seekp(static_cast<std::streamoff>(entry("").size() - std::string("\nExec=true\nIcon=app\n").size()));
    in << "Zebra";
  }
  ASSERT_EQ(fs::last_write_time(system / "applications"), folderTime);
  EXPECT_EQ(namesById(catalogue.applications())["fruit"], "Zebra");
  EXPECT_EQ(namesById(catalogue.applications())["other"], "Other");

  // inotify back: the watches are had at the next request, and from then on an edit shows through them.
  host::FolderWatch::refuseInotifyForTesting(false);
  catalogue.applications();
  writeFileMakingFolders(system / "applications/fruit.desktop", entry("Mango"));
  std::vector<std::string> stats;
  host::CatalogueFs::setHookForTesting([&](const char* kind, const std::string& path) {
    if (std::string(kind) == "check" && path.ends_with(".desktop")) stats.push_back(path);
  });
  EXPECT_EQ(namesById(catalogue.applications())["fruit"], "Mango");
  EXPECT_TRUE(stats.empty()) << "entries looked at one by one while inotify watches their folder";
}

}  // namespace
