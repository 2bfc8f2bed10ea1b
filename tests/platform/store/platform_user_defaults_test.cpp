// The user-defaults lookup: values of a domain's file as it is now, read once per change of the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "Files.h"
#include "TempDir.h"
#include "platform/base/Paths.h"
#include "platform/store/UserDefaults.h"

namespace {

using ljp::PlistDictionary;
using ljp::PlistFormat;
using ljp::PlistValue;
using ljp::PropertyListFile;
using ljp::UserDefaults;

// Lookups in these tests use this domain unless told otherwise; the second one shows what happens
// to a domain that was not meant.
constexpr const char* kDomain = "com.quenbrook.letterjump";
constexpr const char* kOther = "com.example.other";

// Thirteen keys, of which the files written here hold two at most. Absent keys matter as much as
// present ones, since a miss must not cause another read.
const char16_t* const kKeys[] = {u"favouritesGridMode",
                                 u"recentsGridMode",
                                 u"favouritesHidden",
                                 u"recentsHidden",
                                 u"showCursor",
                                 u"showClose",
                                 u"sideMode",
                                 u"useLegacyBlur",
                                 u"useLightBlur",
                                 u"useAnimation",
                                 u"whiteTheme",
                                 u"showBundleIdentifiers",
                                 u"groupNonStandardLetters"};

// Points the device root at a temporary folder, so that lookups read files made by the test. Both
// the environment and the contents kept by UserDefaults outlive a test, so they are reset on the
// way in and on the way out.
class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("LETTERJUMP_DEVICE_ROOT");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    if (old) savedRoot_ = old;
    // Tells an unset variable from one set to an empty string, so that TearDown can restore either
    // exactly.
    hadRoot_ = old != nullptr;
    ::setenv("LETTERJUMP_DEVICE_ROOT", dir.path().c_str(), 1);
    UserDefaults::standardUserDefaults().synchronize();
  }
  void TearDown() override {
    UserDefaults::standardUserDefaults().synchronize();
    if (hadRoot_) {
      ::setenv("LETTERJUMP_DEVICE_ROOT", savedRoot_.c_str(), 1);
    } else {
      ::unsetenv("LETTERJUMP_DEVICE_ROOT");
    }
  }

  std::string fileOf(const std::string& domain) const {
    // pathForDomain gives the path as the device knows it; map then applies the root or an
    // override, which gives the file really used.
    return ljp::Paths::map(UserDefaults::pathForDomain(domain));
  }

  void write(const std::string& domain, std::initializer_list<std::pair<const char16_t*, int>> entries,
             PlistFormat format = PlistFormat::Xml) {
    PlistDictionary d;
    for (const auto& [key, value] : entries) d.set(key, PlistValue::integer(value));
    // An ASSERT in a helper leaves the helper alone. The test goes on and fails again at its next
    // lookup.
    ASSERT_TRUE(
        PropertyListFile::writeAtomically(fileOf(domain), PlistValue(PlistValue::Storage{d}), format));
  }

  int lookup(const char16_t* key, const std::string& domain = kDomain) {
    const auto value = UserDefaults::standardUserDefaults().objectForKeyInDomain(key, domain);
    // -1 stands for no value, so the tests must not store -1 themselves.
    return value ? value->intValue() : -1;
  }

  lj::test::TempDir dir;

 private:
  std::string savedRoot_;
  bool hadRoot_{false};
};

TEST_F(UserDefaultsTest, DomainFileLivesUnderTheDeviceRoot) {
  EXPECT_EQ(UserDefaults::pathForDomain(kDomain),
            "/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist");
  write(kDomain, {{u"sideMode", 2}});
  EXPECT_TRUE(
      std::filesystem::exists(dir.path() + "/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist"));
  EXPECT_EQ(lookup(u"sideMode"), 2);
  EXPECT_EQ(lookup(u"absent"), -1);
}

TEST_F(UserDefaultsTest, OneReadForAllTheLookupsOfAnActivation) {
  write(kDomain, {{u"favouritesGridMode", 1}, {u"whiteTheme", 1}}, PlistFormat::Binary);
  // The counter keeps running across tests, so only differences mean anything.
  const auto before = UserDefaults::fileReadCountForTesting();
  for (const char16_t* key : kKeys) {
    lookup(key);
    lookup(key);  // the platform's callers ask twice for a present key
  }
  // Thirteen keys asked twice make 26 lookups for one read. Eleven of the keys are absent, so a
  // miss too is answered from what was already read.
  EXPECT_EQ(UserDefaults::fileReadCountForTesting() - before, 1u);
  EXPECT_EQ(lookup(u"favouritesGridMode"), 1);
}

TEST_F(UserDefaultsTest, AChangedFileIsReadAgain) {
  write(kDomain, {{u"sideMode", 1}});
  EXPECT_EQ(lookup(u"sideMode"), 1);
  auto reads = UserDefaults::fileReadCountForTesting();

  // The same bytes under a new inode (the settings tool's atomic replace): a new version, read again.
  const std::string file = fileOf(kDomain);
  // The copy lies in the same folder because rename works only within one file system. Its bytes
  // are equal to the old ones, so comparing sizes could not reveal the change.
  const std::string copy = file + ".copy";
  lj::test::writeFile(copy, lj::test::readFile(file));
  ASSERT_EQ(::rename(copy.c_str(), file.c_str()), 0);
  EXPECT_EQ(lookup(u"sideMode"), 1);
  EXPECT_EQ(UserDefaults::fileReadCountForTesting(), reads + 1);

  write(kDomain, {{u"sideMode", 2}});
  EXPECT_EQ(lookup(u"sideMode"), 2);
  EXPECT_EQ(UserDefaults::fileReadCountForTesting(), reads + 2);

  // Rewritten in place, one byte longer.
  std::string bytes = lj::test::readFile(file);
  // The old text is 20 characters long and the new one 21. The extra byte makes the change visible
  // by size even if the rewrite falls within the same clock tick. Were the text not found, replace
  // would throw rather than let the test pass by chance.
  bytes.replace(bytes.find("<integer>2</integer>"), 20, "<integer>12</integer>");
  lj::test::writeFile(file, bytes);
  EXPECT_EQ(lookup(u"sideMode"), 12);

  // With the file gone, the value read earlier must not be served any longer, and a file made
  // later under the same name must be noticed.
  ASSERT_EQ(::unlink(file.c_str()), 0);
  EXPECT_EQ(lookup(u"sideMode"), -1);
  write(kDomain, {{u"sideMode", 3}});
  EXPECT_EQ(lookup(u"sideMode"), 3);
}

TEST_F(UserDefaultsTest, UnreadableOrMissingFileAnswersNothingAndIsReadOnce) {
  EXPECT_EQ(lookup(u"sideMode"), -1);
  const std::string file = fileOf(kDomain);
  // writeFile is used so that damaged bytes can be stored as they are. The folders are made by
  // hand first, because no write through PropertyListFile has made them in this test.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  lj::test::writeFile(file, "<plist><dict><key>sideMode</key><integer>1</integer>");  // cut short
  const auto reads = UserDefaults::fileReadCountForTesting();
  for (const char16_t* key : kKeys) EXPECT_EQ(lookup(key), -1);
  // A failed read is remembered like a good one: thirteen lookups of the damaged file cost one
  // attempt. Otherwise each lookup would parse it again.
  EXPECT_EQ(UserDefaults::fileReadCountForTesting(), reads + 1);
}

TEST_F(UserDefaultsTest, SynchronizeDropsWhatWasRead) {
  write(kDomain, {{u"sideMode", 1}});
  write(kOther, {{u"sideMode", 5}});
  EXPECT_EQ(lookup(u"sideMode"), 1);
  EXPECT_EQ(lookup(u"sideMode", kOther), 5);
  auto reads = UserDefaults::fileReadCountForTesting();

  // The suite is a separate object, yet its synchronize affects lookups made through the standard
  // one. What was read is therefore shared between objects and kept by domain.
  UserDefaults suite(kDomain);
  EXPECT_TRUE(suite.synchronize());
  lookup(u"sideMode");
  lookup(u"sideMode", kOther);
  EXPECT_EQ(UserDefaults::fileReadCountForTesting(), reads + 1)
      << "only the suite's own domain is read again";

  reads = UserDefaults::fileReadCountForTesting();
  // On the standard object synchronize drops both domains, so the two lookups cost two reads,
  // against one after the suite's call.
  UserDefaults::standardUserDefaults().synchronize();
  lookup(u"sideMode");
  lookup(u"sideMode", kOther);
  EXPECT_EQ(UserDefaults::fileReadCountForTesting(), reads + 2);
}

TEST_F(UserDefaultsTest, FollowsTheOverrideOfTheFile) {
  write(kDomain, {{u"sideMode", 1}});
  const std::string elsewhere = dir.file("elsewhere.plist");
  PlistDictionary d;
  d.set(u"sideMode", PlistValue::integer(2));
  ASSERT_TRUE(
      PropertyListFile::writeAtomically(elsewhere, PlistValue(PlistValue::Storage{d}), PlistFormat::Xml));
  // This lookup makes sure the usual file has been read before the override is set. The 2 below
  // then shows that a changed path is noticed and the kept 1 is not returned.
  EXPECT_EQ(lookup(u"sideMode"), 1);
  // The override is keyed by the device path, before any mapping to the temporary root.
  ljp::Paths::setOverride(UserDefaults::pathForDomain(kDomain), elsewhere);
  EXPECT_EQ(lookup(u"sideMode"), 2);
  // Overrides are static and not reset by TearDown. The checks since the override was set are
  // EXPECTs, which do not leave the test, so this line is reached even if one fails.
  ljp::Paths::clearOverridesForTesting();
  EXPECT_EQ(lookup(u"sideMode"), 1);
}

}  // namespace
