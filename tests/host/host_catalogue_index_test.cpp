// The desktop-entry catalogue's index on disk: a start reads only the entries that changed since the last
// one, and an index that is damaged, made for other languages, or whose programs moved is not trusted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Files.h"
#include "TempDir.h"
#include "catalogue/CatalogueIndex.h"
#include "catalogue/CatalogueXdg.h"

namespace {

namespace fs = std::filesystem;
using lj::test::readFile;
using lj::test::writeFileMakingFolders;

std::string entry(const std::string& name, const std::string& exec = "true") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nIcon=app\n";
}

class CatalogueIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i)
      writeFileMakingFolders(system / "applications" / ("app" + std::to_string(i) + ".desktop"),
                             entry("App " + std::to_string(i)));
    writeFileMakingFolders(system / "applications" / "notes.txt", "not an entry");
    writeFileMakingFolders(system / "applications" / "broken.desktop", "no key file at all");
  }
  void TearDown() override { host::CatalogueFs::setHookForTesting(nullptr); }

  struct Start {
    std::vector<std::string> names;  // "id=name", in the catalogue's order
    int entriesRead{0};              // desktop files read whole
  };
  // One start of a catalogue over the folder, as a new host process would make it.
  Start start() {
    Start result;
    host::CatalogueFs::setHookForTesting([&](const char* kind, const std::string& path) {
      if (std::string(kind) == "read" && path.ends_with(".desktop")) ++result.entriesRead;
    });
    host::CatalogueXdg catalogue({system.string()}, {}, index);
    for (const auto& app : catalogue.applications())
      result.names.push_back(std::string(app.identifier.begin(), app.identifier.end()) + "=" +
                             std::string(app.displayName.begin(), app.displayName.end()));
    host::CatalogueFs::setHookForTesting(nullptr);
    return result;
  }

  lj::test::TempDir dir;
  const fs::path system = dir.file("system");
  const std::string index = dir.file("cache/letterjump/xdg.index");
};

TEST_F(CatalogueIndexTest, ASecondStartReadsOnlyWhatChanged) {
  const Start first = start();
  EXPECT_EQ(first.entriesRead, 6);
  ASSERT_EQ(first.names.size(), 5u);
  ASSERT_TRUE(fs::exists(index));

  const Start second = start();
  EXPECT_EQ(second.entriesRead, 0);
  EXPECT_EQ(second.names, first.names);

  writeFileMakingFolders(system / "applications" / "app2.desktop", entry("Renamed"));
  fs::remove(system / "applications" / "app4.desktop");
  writeFileMakingFolders(system / "applications" / "new.desktop", entry("New"));
  const Start third = start();
  EXPECT_EQ(third.entriesRead, 2);
  EXPECT_EQ(third.names,
            (std::vector<std::string>{"app0=App 0", "app1=App 1", "app2=Renamed", "app3=App 3", "new=New"}));
  EXPECT_EQ(start().entriesRead, 0);
}

TEST_F(CatalogueIndexTest, AnIndexThatDoesNotReadBackExactlyIsMadeAgain) {
  const Start first = start();
  const std::string good = readFile(index);
  ASSERT_GT(good.size(), 100u);
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x20;
  std::string otherContext = good;
  otherContext.replace(good.find("glib "), 5, "GLIB ");
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 7)},
      {"one byte changed", flipped},
      {"longer", good + "x"},
      {"another format", "letterjump xdg index 0\n" + good.substr(23)},
      {"another context", otherContext},
      {"not an index", std::string(4096, '\xff')},
  };
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    writeFileMakingFolders(index, bytes);
    const Start again = start();
    EXPECT_EQ(again.entriesRead, 6);
    EXPECT_EQ(again.names, first.names);
    EXPECT_EQ(readFile(index), good) << "the index is written anew";
  }
}

TEST_F(CatalogueIndexTest, AnIndexWhoseProgramsMovedIsNotTrusted) {
  const std::string bin = dir.file("bin");
  writeFileMakingFolders(bin + "/tool", "#!/bin/sh\n");
  ::chmod((bin + "/tool").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  writeFileMakingFolders(system / "applications" / "tool.desktop", entry("Tool", "tool --flag"));
  EXPECT_EQ(start().names.size(), 6u);
  EXPECT_EQ(start().entriesRead, 0);

  fs::remove(bin + "/tool");
  const Start gone = start();
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(gone.entriesRead, 7);
  EXPECT_EQ(gone.names.size(), 5u) << "an entry whose program is gone is not shown";
}

TEST_F(CatalogueIndexTest, ItsFileIsUnderTheCacheFolderOneForEachSetOfFolders) {
  ::setenv("XDG_CACHE_HOME", dir.file("xdg-cache").c_str(), 1);
  const std::string a = host::CatalogueIndex::defaultFile({"/a", "/b"}, "/home/u");
  const std::string b = host::CatalogueIndex::defaultFile({"/a"}, "/home/u");
  EXPECT_TRUE(a.starts_with(dir.file("xdg-cache/letterjump/xdg-"))) << a;
  EXPECT_NE(a, b);
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_TRUE(host::CatalogueIndex::defaultFile({"/a"}, "/home/u").starts_with("/home/u/.cache/letterjump/"));
  EXPECT_EQ(host::CatalogueIndex::defaultFile({"/a"}, ""), "");
}

}  // namespace
