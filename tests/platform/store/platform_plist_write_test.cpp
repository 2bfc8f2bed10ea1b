// The durable atomic replace of a property-list file, and the lock beside a store.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "Files.h"
#include "TempDir.h"
#include "platform/store/PropertyList.h"

namespace {

using ljp::PlistDictionary;
using ljp::PlistFormat;
using ljp::PlistValue;
using ljp::PropertyListFile;

// Turns key and number pairs into a root value, so that a test can state a store's contents inside
// the call that writes it.
PlistValue store(std::initializer_list<std::pair<const char16_t*, int>> entries) {
  PlistDictionary d;
  for (const auto& [key, value] : entries) d.set(key, PlistValue::integer(value));
  return PlistValue(PlistValue::Storage{std::move(d)});
}

class PlistWriteTest : public ::testing::Test {
 protected:
  // The injected failure is static and would outlive the test, making later writes fail. Clearing
  // it here also covers a test that left early through an ASSERT.
  void TearDown() override { PropertyListFile::injectWriteFailureForTesting({}); }
  lj::test::TempDir dir;
};

TEST_F(PlistWriteTest, InjectedFailureAtEachStepLeavesTheOldFileWhole) {
  const std::string path = dir.file("store.plist");
  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    // In the second round this replaces the XML file left by the first with a binary one, so each
    // format starts from an old file in its own form.
    ASSERT_TRUE(PropertyListFile::writeAtomically(path, store({{u"old", 1}}), format));
    const std::string before = lj::test::readFile(path);
    // The steps are those of writing a temporary file and renaming it over the old one. Whichever
    // fails, the old bytes must remain and the temporary file must be gone, which the two checks
    // below test separately.
    for (const char* step : {"open", "write", "fsync", "rename"}) {
      PropertyListFile::injectWriteFailureForTesting(step);
      EXPECT_FALSE(PropertyListFile::writeAtomically(path, store({{u"new", 2}, {u"more", 3}}), format))
          << step;
      EXPECT_EQ(lj::test::readFile(path), before) << step;
      EXPECT_EQ(dir.names(), std::vector<std::string>{"store.plist"})
          << step << ": a temporary file was left";
    }
    // The same path must accept a write once the injection is cleared. This shows that the
    // refusals came from the injected step and that a failed attempt does not block the next.
    PropertyListFile::injectWriteFailureForTesting({});
    ASSERT_TRUE(PropertyListFile::writeAtomically(path, store({{u"new", 2}}), format));
    EXPECT_EQ(PropertyListFile::readDictionary(path)->get(u"new")->intValue(), 2);
  }
}

TEST_F(PlistWriteTest, FailedFirstWriteLeavesNoFile) {
  // By fsync the temporary file exists and has been written, so this failure leaves something to
  // clean up although there is no old file to protect.
  PropertyListFile::injectWriteFailureForTesting("fsync");
  EXPECT_FALSE(
      PropertyListFile::writeAtomically(dir.file("store.plist"), store({{u"a", 1}}), PlistFormat::Xml));
  EXPECT_TRUE(dir.names().empty());
}

TEST_F(PlistWriteTest, UnwritableValuesFailWithoutTouchingTheFile) {
  const std::string path = dir.file("store.plist");
  ASSERT_TRUE(PropertyListFile::writeAtomically(path, store({{u"old", 1}}), PlistFormat::Xml));
  const std::string before = lj::test::readFile(path);

  PlistDictionary withNul;
  // The length 3 is needed: built from the bare literal, the string would end at the NUL and be a
  // plain "a", which can be written. XML has no way to express that character.
  withNul.set(u"s", PlistValue::string(std::u16string(u"a\0b", 3)));
  EXPECT_FALSE(
      PropertyListFile::writeAtomically(path, PlistValue(PlistValue::Storage{withNul}), PlistFormat::Xml));

  // Deeper than a file may be read back; libplist's writers would also recurse without a bound.
  auto deep = PlistValue::array({});
  // Starts with one array and wraps it 99 times, making 100 levels against the 64 that may be
  // read.
  for (int i = 1; i < 100; ++i) deep = PlistValue::array({deep});
  EXPECT_FALSE(PropertyListFile::serialize(*deep, PlistFormat::Binary));
  EXPECT_FALSE(PropertyListFile::writeAtomically(path, *deep, PlistFormat::Xml));

  EXPECT_EQ(lj::test::readFile(path), before);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"store.plist"});
}

TEST_F(PlistWriteTest, NewFileIs0644AndFoldersAreMadeWhateverTheUmask) {
  // Under 077 a plain creation would give 0600 and 0700 at most, so the expected modes appear only
  // if the writer sets them itself. The umask belongs to the whole process; the result is kept in
  // a variable so that the umask is restored before an ASSERT can leave the test.
  const mode_t old = ::umask(077);
  const std::string path = dir.path() + "/var/mobile/Library/Preferences/store.plist";
  const bool written = PropertyListFile::writeAtomically(path, store({{u"a", 1}}), PlistFormat::Xml);
  ::umask(old);
  ASSERT_TRUE(written);
  EXPECT_EQ(lj::test::permissions(path), 0644u);
  EXPECT_EQ(lj::test::permissions(dir.path() + "/var"), 0755u);
  EXPECT_EQ(lj::test::permissions(dir.path() + "/var/mobile/Library/Preferences"), 0755u);
  EXPECT_TRUE(PropertyListFile::readDictionary(path));
}

TEST_F(PlistWriteTest, ReplacementKeepsThePermissionBits) {
  const std::string path = dir.file("store.plist");
  // 0664 is the telling case: with the common umask of 022, creating a file with that mode yields
  // 0644, so the bits have to be set afterwards.
  for (mode_t mode : {0600u, 0640u, 0664u}) {
    ASSERT_TRUE(PropertyListFile::writeAtomically(path, store({{u"a", 1}}), PlistFormat::Xml));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    struct stat before {};
    ::stat(path.c_str(), &before);
    ASSERT_TRUE(PropertyListFile::writeAtomically(path, store({{u"a", 2}}), PlistFormat::Binary));
    struct stat after {};
    ::stat(path.c_str(), &after);
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, mode);
    // The old and new files exist side by side until the rename, so they cannot share an inode
    // number.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
  }
}

// A disk that fills up while the new file is written: needs a small file system of its own.
TEST_F(PlistWriteTest, FullDiskLeavesTheOldFileWhole) {
  const std::string mountPoint = dir.file("small");
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  // Mounting normally needs privileges, so an ordinary user's run skips this test instead of
  // failing it.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  }
  // The destructor unmounts even when an ASSERT returns early. As a local it is destroyed before
  // the fixture's dir, so the folder is free again when that is removed; MNT_DETACH lets the
  // unmount succeed while something is still open there.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};

  const std::string path = mountPoint + "/store.plist";
  PlistDictionary small;
  for (int i = 0; i < 200; ++i) {
    const std::string key = "key" + std::to_string(i);
    // Copying the characters one by one into UTF-16 is correct here because the keys are plain
    // ASCII.
    small.set(std::u16string(key.begin(), key.end()), PlistValue::integer(i));
  }
  ASSERT_TRUE(
      PropertyListFile::writeAtomically(path, PlistValue(PlistValue::Storage{small}), PlistFormat::Xml));
  const std::string before = lj::test::readFile(path);

  PlistDictionary large = small;
  // 80,000 characters exceed the 65,536 bytes of the whole file system but stay well below the
  // limit of 1,048,576, so it is the disk that refuses and not the size check. The first store
  // needs only about 9 KB.
  large.set(u"blob", PlistValue::string(std::u16string(80'000, u'x')));
  EXPECT_FALSE(
      PropertyListFile::writeAtomically(path, PlistValue(PlistValue::Storage{large}), PlistFormat::Xml));
  EXPECT_EQ(lj::test::readFile(path), before);
  std::vector<std::string> names;
  // The mount is listed directly, because dir itself holds the folder "small" and not the files in
  // it.
  for (const auto& entry : std::filesystem::directory_iterator(mountPoint))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"store.plist"});
}

TEST_F(PlistWriteTest, StoreLockIsExclusiveAndReleased) {
  const std::string path = dir.path() + "/fresh/store.plist";
  const std::string lockPath = path + ".lock";
  const mode_t old = ::umask(077);
  {
    // The folder "fresh" does not exist yet, so the lock has to make it along with its file. Both
    // are made in the constructor, which is why the umask is restored only after this line.
    ljp::StoreLock lock(path);
    ::umask(old);
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(lj::test::permissions(lockPath), 0644u);
    // flock belongs to an open file, so a second opening stands for another process.
    const int other = ::open(lockPath.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the call return at once. Without it the test would wait for a lock that it
    // holds itself and that is released only at the end of this block.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
  }
  // The lock's destructor has run by now. Opening without O_CREAT also shows that the lock file
  // stays in place after the release.
  const int other = ::open(lockPath.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the lock makes no store";
}

}  // namespace
