// The desktop-entry catalogue's index on disk: a start reads only the entries that changed since the last
// one, and an index that is damaged, made for other languages, or whose programs moved is not trusted. The
// index is the user's own or it is not used: never written through a link, never read from a folder others
// may write, and never saying more than the entries would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "Files.h"
#include "TempDir.h"
#include "apps/CatalogueIndex.h"
#include "apps/CatalogueXdg.h"

namespace {

namespace fs = std::filesystem;
using lj::test::readFile;
using lj::test::writeFileMakingFolders;

// Starts a catalogue again and again over a small folder of desktop entries and counts, through a
// file-system hook, how many entries each start reads whole. That count is the measure: zero means
// the index on disk served the start, and as many as there are .desktop files means it was turned
// down. start() covers one catalogue from its making to its listing, and the tests change entries,
// index bytes, links, programs or permissions between two calls. The first call in a test makes
// the index that later ones find.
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
    // A sixth .desktop file that gives no application, so a full read counts 6 while the list
    // holds 5. notes.txt counts in neither.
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
    // Set before the catalogue is made, so that reads in its constructor count too. Reads of other
    // files, such as the index itself, are left out by the .desktop ending.
    host::CatalogueFs::setHookForTesting([&](const char* kind, const std::string& path) {
      if (std::string(kind) == "read" && path.ends_with(".desktop")) ++result.entriesRead;
    });
    host::CatalogueXdg catalogue({system.string()}, {}, index);
    for (const auto& app : catalogue.applications())
      result.names.push_back(std::string(app.identifier.begin(), app.identifier.end()) + "=" +
                             std::string(app.displayName.begin(), app.displayName.end()));
    // The hook holds a reference to the local result, so it must be gone before this function
    // returns.
    host::CatalogueFs::setHookForTesting(nullptr);
    return result;
  }

  // Declared before the two paths, which are built from it: members are initialised in the order
  // of their declaration.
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
  // Zero includes broken.desktop: that it gives no application is remembered as well.
  EXPECT_EQ(second.entriesRead, 0);
  EXPECT_EQ(second.names, first.names);

  writeFileMakingFolders(system / "applications" / "app2.desktop", entry("Renamed"));
  fs::remove(system / "applications" / "app4.desktop");
  writeFileMakingFolders(system / "applications" / "new.desktop", entry("New"));
  const Start third = start();
  // The two are app2, rewritten, and new.desktop. The removal of app4 costs no read.
  EXPECT_EQ(third.entriesRead, 2);
  EXPECT_EQ(third.names,
            (std::vector<std::string>{"app0=App 0", "app1=App 1", "app2=Renamed", "app3=App 3", "new=New"}));
  // The third start wrote its two changes back to the index, or they would be read again here.
  EXPECT_EQ(start().entriesRead, 0);
}

TEST_F(CatalogueIndexTest, AnIndexThatDoesNotReadBackExactlyIsMadeAgain) {
  const Start first = start();
  const std::string good = readFile(index);
  // The damage below cuts 7 bytes off the end, 23 off the front and flips a bit in the middle, so
  // the index must be long enough for each.
  ASSERT_GT(good.size(), 100u);
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x20;
  std::string otherContext = good;
  // The replacement has the same five bytes' length, so only the letter case of the context
  // differs. If the text were not there, replace would throw.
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
  // No entry changes in this loop, so each round must read all 6 again and write back the very
  // bytes of the first index, which the next round relies on.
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
  // Copied into a string before PATH is set, since the pointer from getenv may not outlive that
  // call. The checks until PATH is put back are EXPECTs, so a failed one does not skip the
  // restoring.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  writeFileMakingFolders(system / "applications" / "tool.desktop", entry("Tool", "tool --flag"));
  EXPECT_EQ(start().names.size(), 6u);
  EXPECT_EQ(start().entriesRead, 0);

  fs::remove(bin + "/tool");
  const Start gone = start();
  ::setenv("PATH", path.c_str(), 1);
  // All 7 are read, the six of SetUp and tool.desktop, though no entry file changed: one program
  // gone from PATH is enough to drop the whole index.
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
  // Without XDG_CACHE_HOME the file goes under .cache in the given home folder; with neither, the
  // answer is an empty path.
  EXPECT_TRUE(host::CatalogueIndex::defaultFile({"/a"}, "/home/u").starts_with("/home/u/.cache/letterjump/"));
  EXPECT_EQ(host::CatalogueIndex::defaultFile({"/a"}, ""), "");
}

TEST_F(CatalogueIndexTest, ALinkInPlaceOfTheIndexIsReplacedNeverFollowed) {
  start();
  const std::string scratch = dir.file("a user's file");
  lj::test::writeFile(scratch, "mine\n");
  struct Case {
    const char* what;
    std::string target;
  } cases[] = {{"a link to a file", scratch}, {"a dangling link", dir.file("missing/deep/file")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Creating a link fails where a name exists, so the index goes first: the regular file of the
    // first start, then the one written in place of the previous round's link.
    fs::remove(index);
    fs::create_symlink(c.target, index);
    const Start again = start();
    EXPECT_EQ(again.entriesRead, 6) << "an index read through a link";
    EXPECT_EQ(again.names.size(), 5u);
    EXPECT_FALSE(fs::is_symlink(index));
    EXPECT_TRUE(fs::is_regular_file(index)) << "the index is written in the link's place";
    EXPECT_EQ(start().entriesRead, 0);
  }
  EXPECT_EQ(readFile(scratch), "mine\n");
  EXPECT_FALSE(fs::exists(dir.file("missing"))) << "no folder made for a dangling link";
}

TEST_F(CatalogueIndexTest, AnIndexSaysNoMoreThanItsEntriesWould) {
  // entry() ends with a line break, so the added key is a line of its own in the same group. The
  // entry is read and recorded but not listed, which makes 7 files and still 5 names.
  writeFileMakingFolders(system / "applications" / "hidden.desktop", entry("Hidden") + "NoDisplay=true\n");
  const Start first = start();
  ASSERT_EQ(first.names.size(), 5u);
  const std::string folder = fs::path(index).parent_path();
  const std::string key = readFile(folder + "/index.key");
  ASSERT_EQ(key.size(), 32u);
  host::DesktopEntry::Programs programs;
  auto records =
      host::CatalogueIndex::decode(key, readFile(index), host::CatalogueIndex::context(), &programs);
  ASSERT_TRUE(records);
  // Indexing a map adds an empty record for a missing path; the assertion on its entry catches
  // that.
  auto& hidden = (*records)[(system / "applications" / "hidden.desktop").string()];
  ASSERT_TRUE(hidden.entry);
  EXPECT_FALSE(hidden.entry->shown);

  // Each forgery keeps the stamps, so that every record would be used as it stands.
  auto forged = *records;
  forged[(system / "applications" / "hidden.desktop").string()].entry->shown = true;
  forged[(system / "applications" / "app1.desktop").string()].entry->name = "Renamed";
  auto longName = *records;
  longName[(system / "applications" / "app1.desktop").string()].entry->name = std::string(5001, 'x');
  auto badCoding = *records;
  badCoding[(system / "applications" / "app1.desktop").string()].entry->name = "App \xff\xfe";
  const std::string context = host::CatalogueIndex::context();
  // The first case has a wrong key. The other two are signed with the folder's own key, so it is
  // their content that must get them refused.
  const std::pair<const char*, std::string> cases[] = {
      // A checksum anyone can compute again: the index signed with a key other than the folder's own.
      {"shown and renamed, with a checksum of its own",
       host::CatalogueIndex::encode(std::string(32, 'k'), context, programs, forged)},
      {"a name of 5,001 characters", host::CatalogueIndex::encode(key, context, programs, longName)},
      {"a name that is not UTF-8", host::CatalogueIndex::encode(key, context, programs, badCoding)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    lj::test::writeFile(index, bytes);
    const Start again = start();
    EXPECT_EQ(again.entriesRead, 7) << "the index is not used";
    EXPECT_EQ(again.names, first.names) << "the hidden entry stays hidden, the names are the entries'";
  }
}

TEST_F(CatalogueIndexTest, ACacheFolderOthersMayWriteOrOwnIsNotUsed) {
  start();
  const std::string folder = fs::path(index).parent_path();
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: the case cannot be made here
  } cases[] = {
      {"mode 0777", [&] { return ::chmod(folder.c_str(), 0777) == 0; }},
      {"mode 0775", [&] { return ::chmod(folder.c_str(), 0775) == 0; }},
      // Only the superuser can give a folder away.
      {"owned by another user",
       [&] { return ::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round begins by undoing the one before, and the start that follows must read nothing.
    // This shows that the index itself is still good and that a refusal after it comes from the
    // folder alone.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), ::getegid()), 0);
    EXPECT_EQ(start().entriesRead, 0) << "the folder as it should be";
    if (!c.make()) {
      std::cout << "skipped: " << c.what << " cannot be made by this user\n";
      continue;
    }
    // Taken before the refused start, to show that such a start neither reads the index nor writes
    // it.
    const std::string good = readFile(index);
    EXPECT_EQ(start().entriesRead, 6) << "read from a folder that is not the user's own";
    EXPECT_EQ(readFile(index), good) << "written in a folder that is not the user's own";
  }
  ::chmod(folder.c_str(), 0700);
  ::chown(folder.c_str(), ::geteuid(), ::getegid());
}

TEST_F(CatalogueIndexTest, ItsFolderIsMadeForTheUserAlone) {
  start();
  EXPECT_EQ(lj::test::permissions(fs::path(index).parent_path()), 0700u);
  EXPECT_EQ(lj::test::permissions(fs::path(index).parent_path() / "index.key"), 0600u);
}

}  // namespace
