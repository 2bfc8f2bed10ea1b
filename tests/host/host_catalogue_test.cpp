// The host's catalogue back-ends: the catalogue file, the built-in demo and the desktop entries, and the PNG
// decoding of their icons.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "HostProcess.h"
#include "TempDir.h"
#include "apps/CatalogueDemo.h"
#include "apps/CatalogueFile.h"
#include "render/Png.h"

namespace {

namespace fs = std::filesystem;
using lj::test::findInDump;
using lj::test::Json;

// Lists applications from property lists, the built-in demo and a folder of desktop entries, and
// checks the entries and the icons they lead to. Tests named File, Png or Demo call the classes
// directly, while those named Host run the whole host with a short script and read the titles of
// its alphabet strip from the dump. Icons are asked for after applications() has read the list.
// Tests that change fixture files work on a copy in the temporary folder, so the shared fixtures
// stay as they are.
const std::string kFixtures = std::string(LJ_FIXTURES_DIR) + "/catalogue";

std::vector<std::u16string> identifiers(const std::vector<ljp::CatalogueEntry>& entries) {
  std::vector<std::u16string> ids;
  for (const auto& e : entries) ids.push_back(e.identifier);
  return ids;
}

// Recursive, so that the icons folder comes along and the relative icon paths in the property
// lists still lead to files.
void copyFixtures(const std::string& to) {
  fs::copy(kFixtures, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The catalogue back-ends on their own, and through the host as the launcher lists them.
class CatalogueTest : public ::testing::Test {
 protected:
  // Gives a null value when there is no dump or no strip, which differs from the empty object of a
  // strip without titles. The preferences file is in the temporary folder, so the runs do not
  // depend on the user's own.
  Json titlesAfterActivation(const std::string& catalogue) {
    auto out = lj::test::runScript(
        "activate\ndump\n", {"--catalogue", catalogue, "--prefs", dir.file("prefs.plist")}, dir.path());
    EXPECT_EQ(out.exitStatus, 0) << out.errors;
    auto dumps = out.dumps();
    if (dumps.empty()) return Json();
    const Json* strip = findInDump(dumps[0], "name", "alphabetPanel");
    return strip ? (*strip)["titles"] : Json();
  }
  lj::test::TempDir dir;
};

TEST_F(CatalogueTest, FileKeepsTheFileOrderAndTheLaterOfTwoEntriesInTheEarlierPlace) {
  // The same content written as XML and as binary by another property-list implementation.
  for (const char* name : {"catalogue.plist", "catalogue.bplist"}) {
    host::CatalogueFile catalogue(kFixtures + "/" + name);
    auto apps = catalogue.applications();
    // Apple is in the file twice. It keeps its first place, second in the list, and takes the
    // later name, Avocado.
    EXPECT_EQ(identifiers(apps),
              (std::vector<std::u16string>{u"com.example.zebra", u"com.example.apple", u"com.example.mango",
                                           u"com.example.escape", u"com.example.absolute",
                                           u"com.example.missing", u"com.example.broken"}))
        << name;
    ASSERT_GE(apps.size(), 2u);
    EXPECT_EQ(apps[1].displayName, u"Avocado") << name;
  }
}

TEST_F(CatalogueTest, FileContentThatIsNotAnArrayOfApplicationsIsAnEmptyCatalogue) {
  for (const char* name : {"garbage.plist", "root-dictionary.plist"}) {
    host::CatalogueFile catalogue(kFixtures + "/" + name);
    EXPECT_TRUE(catalogue.applications().empty()) << name;
    EXPECT_EQ(catalogue.icon(59, u"x"), nullptr);
  }
  std::ofstream(dir.file("deep.plist")) << std::string(10000, '[');  // an OpenStep-style nesting bomb
  std::string nested = "<plist><array>";
  // 5,000 arrays opened and none closed: the content is both very deep and incomplete, and must
  // end as an empty list rather than use up the stack.
  for (int i = 0; i < 5000; ++i) nested += "<array>";
  std::ofstream(dir.file("nested.plist")) << nested;
  for (const char* name : {"deep.plist", "nested.plist", "empty.plist"}) {
    // Opening the stream is what creates the file, with no bytes in it.
    if (std::string(name) == "empty.plist") std::ofstream(dir.file(name)).flush();
    EXPECT_TRUE(host::CatalogueFile(dir.file(name)).applications().empty()) << name;
  }
}

TEST_F(CatalogueTest, FileReReadsTheFileWhenItChangesAndIsEmptyWhileItIsGone) {
  copyFixtures(dir.path());
  host::CatalogueFile catalogue(dir.file("catalogue.plist"));
  EXPECT_EQ(catalogue.applications().size(), 7u);

  fs::copy_file(dir.file("garbage.plist"), dir.file("catalogue.plist"), fs::copy_options::overwrite_existing);
  // The seven applications read before are not kept once the file no longer parses.
  EXPECT_TRUE(catalogue.applications().empty());
  fs::remove(dir.file("catalogue.plist"));
  EXPECT_TRUE(catalogue.applications().empty());
  // Binary content under the .plist name: the format is told from the bytes, not from the ending.
  fs::copy_file(dir.file("catalogue.bplist"), dir.file("catalogue.plist"));
  EXPECT_EQ(catalogue.applications().size(), 7u);
}

TEST_F(CatalogueTest, FileIconsComeFromInsideTheCataloguesFolderOnly) {
  host::CatalogueFile catalogue(kFixtures + "/catalogue.plist");
  catalogue.applications();
  auto square = catalogue.icon(59, u"com.example.apple");
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->pixelWidth(), 2);
  // The picture is 2 pixels wide and the icon 59 points: the size comes from the request, not from
  // the picture.
  EXPECT_DOUBLE_EQ(square->size().width, 59.0);
  auto wide = catalogue.icon(59, u"com.example.mango");  // "icons/../icons/wide.png" stays inside
  ASSERT_NE(wide, nullptr);
  EXPECT_DOUBLE_EQ(wide->size().width, 59.0);
  // The picture is twice as wide as high, so a width of 59 gives a height of 59 / 2 = 29.5.
  EXPECT_DOUBLE_EQ(wide->size().height, 29.5);

  // The first four are listed in the catalogue but their icons cannot be had; the last is not
  // listed at all.
  for (const char16_t* id : {u"com.example.escape", u"com.example.absolute", u"com.example.missing",
                             u"com.example.broken", u"com.example.zebra-not-there"})
    EXPECT_EQ(catalogue.icon(59, id), nullptr);

  EXPECT_EQ(host::CatalogueFile::resolveIconPath("/c", "a/b.png"), "/c/a/b.png");
  EXPECT_EQ(host::CatalogueFile::resolveIconPath("/c", "./a/../b.png"), "/c/b.png");
  // In "a/../../x.png" the first ".." leads back to the folder and the second leaves it. "a/.."
  // stays inside but ends at the folder itself, which is no file.
  for (const char* refused : {"", ".", "..", "../x.png", "a/../../x.png", "/etc/passwd", "a/.."})
    EXPECT_EQ(host::CatalogueFile::resolveIconPath("/c", refused), "") << refused;
}

TEST_F(CatalogueTest, FileLinksThatLeaveTheCataloguesFolderAreNotFollowed) {
  const fs::path inside = dir.file("catalogue"), outside = dir.file("elsewhere");
  fs::create_directories(inside / "icons");
  fs::create_directories(outside);
  // A picture that decodes, so that a null icon below can only come from the link that leads to
  // it.
  fs::copy_file(kFixtures + "/icons/square.png", outside / "secret.png");
  fs::copy_file(kFixtures + "/icons/square.png", inside / "icons/own.png");
  fs::create_symlink(outside / "secret.png", inside / "linked-file.png");
  fs::create_directory_symlink(outside, inside / "linked-folder");
  // A relative target counts from the link's own folder, so this one leads to
  // inside/icons/own.png.
  fs::create_symlink("icons/own.png", inside / "inner-link.png");
  std::ofstream(inside / "catalogue.plist") << R"(<plist><array>
    <dict><key>identifier</key><string>file</string><key>name</key><string>F</string>
      <key>icon</key><string>linked-file.png</string></dict>
    <dict><key>identifier</key><string>folder</string><key>name</key><string>D</string>
      <key>icon</key><string>linked-folder/secret.png</string></dict>
    <dict><key>identifier</key><string>inner</string><key>name</key><string>I</string>
      <key>icon</key><string>inner-link.png</string></dict>
  </array></plist>)";
  host::CatalogueFile catalogue((inside / "catalogue.plist").string());
  // All three stay listed: a refused link costs an entry its icon, not its place.
  ASSERT_EQ(catalogue.applications().size(), 3u);
  EXPECT_EQ(catalogue.icon(59, u"file"), nullptr);
  EXPECT_EQ(catalogue.icon(59, u"folder"), nullptr);
  EXPECT_NE(catalogue.icon(59, u"inner"), nullptr) << "a link that stays inside is followed";
}

TEST_F(CatalogueTest, FileIconsAreDecodedOnceUntilTheirFileChanges) {
  copyFixtures(dir.path());
  host::CatalogueFile catalogue(dir.file("catalogue.plist"));
  catalogue.applications();
  auto first = catalogue.icon(59, u"com.example.apple");
  auto again = catalogue.icon(59, u"com.example.zebra");  // the same file
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again);
  EXPECT_EQ(catalogue.iconsForTesting().decodeCountForTesting(), 0u) << "decoded when drawn, not when listed";
  // Asking for the pixels is what decodes them. Both names hold one shared icon, so the second
  // call finds the work done and the count stays at 1.
  first->rgba();
  again->rgba();
  EXPECT_EQ(catalogue.iconsForTesting().decodeCountForTesting(), 1u);

  // Another picture of the same size in the same place is a new icon.
  fs::copy_file(dir.file("icons/wide.png"), dir.file("icons/square.png"),
                fs::copy_options::overwrite_existing);
  auto changed = catalogue.icon(59, u"com.example.apple");
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->pixelWidth(), 4);
  changed->rgba();
  EXPECT_EQ(catalogue.iconsForTesting().decodeCountForTesting(), 2u);

  fs::remove(dir.file("icons/square.png"));
  // The icon held from before is not handed out once its file is gone.
  EXPECT_EQ(catalogue.icon(59, u"com.example.apple"), nullptr);
}

TEST_F(CatalogueTest, PngDecodesToStraightRgba) {
  auto image = host::Png::decodeFile(kFixtures + "/icons/square.png", 2.0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelWidth(), 2);
  EXPECT_EQ(image->pixelHeight(), 2);
  // 2 pixels at a scale of 2.0 make 1 point.
  EXPECT_DOUBLE_EQ(image->size().width, 1.0);
  // Red and green, then blue at half alpha and a clear pixel. The blue stays 255 beside its alpha
  // of 128; premultiplied it would be about 128.
  const std::vector<std::uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 0, 0, 0, 0};
  EXPECT_EQ(image->rgba(), expected);

  EXPECT_EQ(host::Png::decodeFile(kFixtures + "/icons/broken.png"), nullptr);
  EXPECT_EQ(host::Png::decodeFile(kFixtures + "/catalogue.plist"), nullptr);
  EXPECT_EQ(host::Png::decodeFile(kFixtures + "/icons/none.png"), nullptr);

  // A header that claims an enormous picture is refused before anything is allocated for it.
  std::string header = "\x89PNG\r\n\x1a\n";
  // The length is given because the text holds zero bytes, at the first of which a plain C string
  // would end. Width and height are both 0x00010000, 65,536 pixels, which at four bytes each would
  // take 16 GiB.
  header += std::string("\0\0\0\x0dIHDR\x00\x01\x00\x00\x00\x01\x00\x00\x08\x06\0\0\0", 21);
  std::ofstream(dir.file("huge.png"), std::ios::binary) << header;
  EXPECT_EQ(host::Png::decodeFile(dir.file("huge.png")), nullptr);
}

TEST_F(CatalogueTest, DemoAPhonesWorthOfApplicationsWithIconsOfTheirOwn) {
  host::CatalogueDemo demo;
  auto apps = demo.applications();
  EXPECT_GE(apps.size(), 60u);
  std::set<std::u16string> ids, initials;
  for (const auto& app : apps) {
    EXPECT_TRUE(ids.insert(app.identifier).second) << "identifier twice";
    if (!app.displayName.empty()) initials.insert(app.displayName.substr(0, 1));
  }
  int latin = 0, digits = 0;
  // Counts the different letters that some name starts with, not the names, so 26 is the most it
  // can reach.
  for (char16_t c = u'A'; c <= u'Z'; ++c) latin += initials.count(std::u16string(1, c)) ? 1 : 0;
  for (char16_t c = u'0'; c <= u'9'; ++c) digits += initials.count(std::u16string(1, c)) ? 1 : 0;
  EXPECT_GE(latin, 20);
  EXPECT_GE(digits, 2);
  for (const char16_t* special : {u"\u00C9", u"\u00DF", u"\u200E", u"\u041A"})
    EXPECT_TRUE(initials.count(special)) << "no name starting with U+" << std::hex << int(special[0]);
  EXPECT_TRUE(ids.count(u"com.apple.webapp"));

  auto a = demo.icon(59, apps[0].identifier);
  auto b = demo.icon(59, apps[1].identifier);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // 59 points at a scale of 2 are 118 pixels.
  EXPECT_EQ(a->pixelWidth(), 118);
  EXPECT_DOUBLE_EQ(a->size().width, 59.0);
  EXPECT_DOUBLE_EQ(a->scale(), 2.0);
  EXPECT_NE(a->rgba(), b->rgba());
  EXPECT_EQ(demo.icon(59, apps[0].identifier), a);  // drawn once
  // The corners are cut round; the middle is drawn.
  EXPECT_EQ(a->rgba()[3], 0);
  // The alpha byte of pixel (59, 59): 59 rows of 118 pixels and 59 more are 7,021 pixels, at four
  // bytes each 28,084, and alpha is 3 further on.
  EXPECT_EQ(a->rgba()[(59 * 118 + 59) * 4 + 3], 255);
  EXPECT_EQ(demo.icon(59, u"com.example.unknown"), nullptr);
}

TEST_F(CatalogueTest, HostTheLaterEntryOfAnIdentifierIsTheOneListed) {
  Json titles = titlesAfterActivation(kFixtures + "/catalogue.plist");
  ASSERT_TRUE(titles.is_object());
  // The file has apple before absolute, yet absolute comes first here: within a title the file's
  // order does not hold.
  EXPECT_EQ(titles["A"], (Json{"com.example.absolute", "com.example.apple"}));  // Avocado, not Apple
  EXPECT_EQ(titles["Z"], (Json{"com.example.zebra"}));
}

TEST_F(CatalogueTest, HostAnUnreadableCatalogueListsNothing) {
  // An empty object, not null: the strip is there and has no titles.
  EXPECT_EQ(titlesAfterActivation(kFixtures + "/garbage.plist"), Json::object());
}

TEST_F(CatalogueTest, HostTheDemoListsEveryApplicationButTheHiddenOne) {
  Json titles = titlesAfterActivation("demo");
  std::size_t listed = 0;
  bool webClip = false;
  for (const auto& [title, ids] : titles.items()) {
    listed += ids.size();
    for (const auto& id : ids) webClip = webClip || id == "com.apple.webapp";
  }
  // The one left out is com.apple.webapp, which the demo's own list does contain.
  EXPECT_EQ(listed, host::CatalogueDemo::entries().size() - 1);
  EXPECT_FALSE(webClip);
  // Its name starts with U+00DF, whose capital form is the two letters SS, so the title is longer
  // than one character.
  EXPECT_EQ(titles["SS"], (Json{"com.quenbrook.demo.stadtplan"}));
  EXPECT_EQ(titles["\u00C9"].size(), 2u);
  EXPECT_TRUE(titles.contains("R"));  // "\u200ERadar" is filed without its mark
}

TEST_F(CatalogueTest, HostTheDesktopEntriesOfThisMachine) {
  fs::create_directories(dir.file("data/applications"));
  std::ofstream(dir.file("data/applications/org.example.Terminal.desktop"))
      << "[Desktop Entry]\nType=Application\nName=Terminal\nExec=true\n";
  setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  // A folder that does not exist, so that the entries installed on the machine do not mix with the
  // one written here. Both variables are set before the host starts, since it takes them from its
  // environment.
  setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
  Json titles = titlesAfterActivation("xdg");
  EXPECT_EQ(titles, (Json{{"T", {"org.example.Terminal"}}}));
}

}  // namespace
