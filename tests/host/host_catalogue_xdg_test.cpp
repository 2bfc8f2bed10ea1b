// The desktop entries of a machine as the catalogue reads them through GIO, their icons from the theme, and
// the bounds that keep hostile entries and pictures from costing more than the catalogue's size.
#include <gtest/gtest.h>

#include <filesystem>

#include "Files.h"
#include "HostProcess.h"
#include "PngFile.h"
#include "TempDir.h"
#include "apps/Catalogue.h"
#include "apps/CatalogueFile.h"
#include "apps/CatalogueXdg.h"
#include "apps/DesktopEntry.h"
#include "icons/IconDecoder.h"

namespace {

namespace fs = std::filesystem;
using lj::test::writeFileMakingFolders;

const std::string kFixtures = std::string(LJ_FIXTURES_DIR) + "/catalogue";

// The extra text goes in as it stands, so each key line in it needs its own newline. The command
// `true` does nothing even if it is started.
std::string entry(const std::string& name, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

using lj::test::writePng;

// The image's pixels once the icon service has decoded them (the first read sends the picture to it).
const ljp::Image& decoded(const ljp::Image& image) {
  // This read only starts the decoding. Without settling afterwards, a check could look at the
  // picture before its pixels arrive.
  image.rgba();
  host::IconDecoder::shared().settle();
  return image;
}

// Red, green, blue and alpha of the middle pixel, at four bytes a pixel in rows from the top. In a
// 118 by 118 image that is row 59, column 59, so the offset is (59 * 118 + 59) * 4 = 28084. An
// icon whose decoding is deferred has to go through decoded() first.
std::array<int, 4> centre(const ljp::Image& image) {
  const auto& p = image.rgba();
  std::size_t at = ((image.pixelHeight() / 2) * std::size_t(image.pixelWidth()) + image.pixelWidth() / 2) * 4;
  return {p[at], p[at + 1], p[at + 2], p[at + 3]};
}

// Each test fills a user and a system data folder inside one temporary folder, then builds a
// catalogue over dirs(). The files must be written and the environment set before that, since the
// catalogue is expected to list what it finds there.
class CatalogueXdgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GIO reads these once per process; each test is a process of its own.
    setenv("XDG_CURRENT_DESKTOP", "TestDesk", 1);
    // French makes a Name[fr] line win over the plain Name.
    setenv("LANGUAGE", "fr", 1);
  }
  // The order is precedence: the user's folder comes first, so its entry replaces a system entry
  // of the same identifier.
  std::vector<std::string> dirs() const { return {user.string(), system.string()}; }

  // This must stay above the two paths, which are initialised from it in declaration order.
  lj::test::TempDir dir;
  const fs::path user = dir.file("user"), system = dir.file("system");
};

// Each file tries one rule for showing or leaving out an entry, and four of them survive.
TEST_F(CatalogueXdgTest, ListsWhatTheDesktopsMenusWouldShow) {
  const fs::path apps = system / "applications";
  // The literal is split after \x89 because the "d" that follows is a hexadecimal digit and would
  // be read as part of the escape.
  writeFileMakingFolders(apps / "editor.desktop", entry("Editor",
                                                        "Name[fr]=\xC3\x89"
                                                        "diteur\n"));
  writeFileMakingFolders(apps / "hidden.desktop", entry("Hidden", "Hidden=true\n"));
  writeFileMakingFolders(apps / "nodisplay.desktop", entry("Helper", "NoDisplay=true\n"));
  writeFileMakingFolders(apps / "here.desktop", entry("Here", "OnlyShowIn=TestDesk;\n"));
  writeFileMakingFolders(apps / "there.desktop", entry("There", "OnlyShowIn=OtherDesk;\n"));
  writeFileMakingFolders(apps / "nothere.desktop", entry("Not Here", "NotShowIn=TestDesk;\n"));
  writeFileMakingFolders(apps / "tryexec.desktop", entry("Missing", "TryExec=letterjump-no-such-program\n"));
  writeFileMakingFolders(apps / "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=http://x\n");
  writeFileMakingFolders(apps / "broken.desktop", "this is not a desktop entry\n");
  // A subfolder becomes part of the identifier, joined with a dash: kde/viewer.desktop is
  // kde-viewer.
  writeFileMakingFolders(apps / "kde/viewer.desktop", entry("Viewer"));
  writeFileMakingFolders(apps / "overridden.desktop", entry("System Copy"));
  writeFileMakingFolders(user / "applications/overridden.desktop", entry("User Copy"));
  // A hidden user entry also takes away the system entry of the same name, instead of uncovering
  // it.
  writeFileMakingFolders(user / "applications/removed.desktop", entry("Gone", "Hidden=true\n"));
  writeFileMakingFolders(apps / "removed.desktop", entry("Removed"));

  host::CatalogueXdg catalogue(dirs());
  std::vector<std::u16string> ids, names;
  for (const auto& app : catalogue.applications()) {
    ids.push_back(app.identifier);
    names.push_back(app.displayName);
  }
  // The order is by identifier, not by name: Viewer precedes User Copy because kde-viewer sorts
  // before overridden.
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"editor", u"here", u"kde-viewer", u"overridden"}));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"\u00C9diteur", u"Here", u"Viewer", u"User Copy"}));
}

TEST_F(CatalogueXdgTest, ThemeIconsAtTheSizeDrawnWithThePlaceholderForMissingOrBrokenOnes) {
  const fs::path hicolor = system / "icons/hicolor";
  // The pictures are all 4 by 4, so it is the folder's name and not the file's content that tells
  // the theme size.
  for (const char* size : {"16x16", "128x128", "256x256"})
    writePng(hicolor / size / "apps/red.png", 4, 4, 1, 0, 0);
  writeFileMakingFolders(
      hicolor / "scalable/apps/blue.svg",
      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' "
      "fill='#0000ff'/></svg>");
  writeFileMakingFolders(hicolor / "48x48/apps/broken.png", "not a png");
  // A well-formed picture, refused for its dimensions alone.
  writePng(hicolor / "48x48/apps/huge.png", 1100, 1100, 0, 1, 0);
  // Outside the theme, and named with its extension by the entry below, so this takes the fallback
  // to the pixmaps folder.
  writePng(system / "pixmaps/green.png", 2, 2, 0, 1, 0);
  const fs::path apps = system / "applications";
  writeFileMakingFolders(apps / "red.desktop", entry("Red", "Icon=red\n"));
  writeFileMakingFolders(apps / "blue.desktop", entry("Blue", "Icon=blue\n"));
  writeFileMakingFolders(apps / "green.desktop", entry("Green", "Icon=green.png\n"));
  writeFileMakingFolders(apps / "broken.desktop", entry("Broken", "Icon=broken\n"));
  writeFileMakingFolders(apps / "huge.desktop", entry("Huge", "Icon=huge\n"));
  writeFileMakingFolders(apps / "none.desktop", entry("None", "Icon=no-such-icon\n"));

  host::CatalogueXdg catalogue(dirs());
  ASSERT_EQ(catalogue.applications().size(), 6u);
  // The smallest theme size at least as large as wanted, else the largest; a scalable one before a larger.
  EXPECT_EQ(catalogue.iconFileForTesting("red", 118), (hicolor / "128x128/apps/red.png").string());
  // No folder reaches 512, so the largest one, 256, is used.
  EXPECT_EQ(catalogue.iconFileForTesting("red", 512), (hicolor / "256x256/apps/red.png").string());
  EXPECT_EQ(catalogue.iconFileForTesting("red", 16), (hicolor / "16x16/apps/red.png").string());
  EXPECT_EQ(catalogue.iconFileForTesting("blue", 118), (hicolor / "scalable/apps/blue.svg").string());
  // A name that climbs out of the icons folder finds nothing, although the file it leads to
  // exists.
  EXPECT_EQ(catalogue.iconFileForTesting("../pixmaps/green", 118), "");

  const auto placeholder = host::CatalogueIcons::placeholder(59);
  struct Case {
    const char16_t* id;
    std::array<int, 4> colour;
  } cases[] = {{u"red", {255, 0, 0, 255}},      {u"blue", {0, 0, 255, 255}},
               {u"green", {0, 255, 0, 255}},    {u"broken", centre(*placeholder)},
               {u"huge", centre(*placeholder)}, {u"none", centre(*placeholder)}};
  for (const auto& c : cases) {
    // An icon comes back for every identifier here, even where the picture is missing or unusable;
    // the placeholder then stands in. 59 points are drawn as 118 pixels, two to a point.
    auto icon = catalogue.icon(59, c.id);
    ASSERT_NE(icon, nullptr);
    EXPECT_DOUBLE_EQ(icon->size().width, 59.0);
    EXPECT_EQ(icon->pixelWidth(), 118) << "drawn at the size the view needs";
    EXPECT_EQ(centre(decoded(*icon)), c.colour)
        << std::string(c.id, c.id + std::char_traits<char16_t>::length(c.id));
  }
  // Red, blue, green, broken and huge make five: a picture that ends as the placeholder still
  // counts once it was handed over for decoding.
  EXPECT_EQ(catalogue.iconsForTesting().decodeCountForTesting(), 5u) << "the missing icon needs no decoding";
}

TEST_F(CatalogueXdgTest, DecodedIconsStayWithinTheBudgetAndComeBackWhenDrawnAgain) {
  for (int i = 0; i < 5; ++i) {
    std::string n = std::to_string(i);
    writePng(system / "icons/hicolor/64x64/apps" / ("i" + n + ".png"), 64, 64, 0, 0, 1);
    writeFileMakingFolders(system / "applications" / ("a" + n + ".desktop"),
                           entry("A" + n, "Icon=i" + n + "\n"));
  }
  host::CatalogueXdg catalogue(dirs());
  auto apps = catalogue.applications();
  ASSERT_EQ(apps.size(), 5u);
  const std::size_t oneIcon = 118 * 118 * 4;
  // One icon takes 118 * 118 * 4 = 55696 bytes, so the budget is 167088. It is shared by all
  // images of the process and is not put back, which is harmless while each test has its own
  // process.
  ljp::Image::setDeferredPixelBudget(3 * oneIcon);
  std::vector<std::shared_ptr<const ljp::Image>> icons;
  for (const auto& app : apps) icons.push_back(catalogue.icon(59, app.identifier));
  // Handing out icons costs no pixel memory; that starts with the first read.
  EXPECT_EQ(ljp::Image::deferredPixelBytes(), 0u);
  // The icons are drawn in order, and the budget is full after the third. Two of the five must
  // therefore give up their pixels, the first drawn among them, while the last keeps its own.
  for (const auto& icon : icons) decoded(*icon).rgba();
  EXPECT_EQ(ljp::Image::deferredPixelBytes(), 3 * oneIcon);
  // This asks without reading, since a call to rgba() would start the decoding again.
  EXPECT_FALSE(icons[0]->hasPixels());
  EXPECT_TRUE(icons[4]->hasPixels());
  EXPECT_EQ(centre(decoded(*icons[0])), (std::array<int, 4>{0, 0, 255, 255}))
      << "decoded again when drawn again";
  // Five first decodings and one repeat for icon 0.
  EXPECT_EQ(catalogue.iconsForTesting().decodeCountForTesting(), 6u);
}

TEST(CatalogueBoundsTest, NamesAreCutAtACharacterBoundary) {
  // One character outside the basic plane, which takes two UTF-16 units.
  const std::u16string pair = u"\U0001F600";
  struct Case {
    std::u16string name;
    std::size_t length;
  } cases[] = {{u"Short", 5},
               {std::u16string(1024, u'a'), 1024},
               {std::u16string(5000, u'a'), 1024},
               {std::u16string(1023, u'a') + pair + u"b", 1025},  // the pair is one character
               {std::u16string(1024, u'a') + pair, 1024}};
  // Lengths are in UTF-16 units. With 1023 letters before it, the pair straddles the limit of 1024
  // and is kept whole, giving 1025; with 1024 letters before it, the pair starts past the limit
  // and is dropped whole.
  for (const auto& c : cases) EXPECT_EQ(host::Catalogue::boundName(c.name).size(), c.length);

  // Through both readers: a desktop entry and a catalogue file with a name of 100,000 characters.
  auto read = host::DesktopEntry::parse(entry(std::string(100000, 'x')));
  // An overlong name is shortened and does not cost the entry its place.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name.size(), host::Catalogue::kMaxNameLength);
  auto items = host::CatalogueFile::parse(
      "<plist><array><dict><key>identifier</key><string>a</string><key>name</key>"
      "<string>" +
      std::string(100000, 'y') + "</string></dict></array></plist>");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entry.displayName.size(), host::Catalogue::kMaxNameLength);
  // An entry file past the reader's bound is not an entry.
  EXPECT_FALSE(host::DesktopEntry::parse(entry(std::string(host::DesktopEntry::kMaxFileBytes, 'z'))));
}

TEST(CatalogueBoundsTest, OversizedPicturesAreRefusedAndOthersDecodedNoLargerThanDrawn) {
  lj::test::TempDir dir;
  // The widest picture accepted, next to one a single pixel wider. The second is only 8 pixels
  // high and has far fewer pixels in all, so the bound is on the side and not on the area.
  writePng(dir.file("big.png"), host::CatalogueIcons::kMaxSourcePixels, 512, 1, 0, 0);
  writePng(dir.file("past.png"), host::CatalogueIcons::kMaxSourcePixels + 1, 8, 1, 0, 0);
  host::CatalogueIcons icons;
  auto big = icons.checked(dir.file("big.png"), 59);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->pixelWidth(), 118);
  // The shape is kept: the longer side is brought to 118 pixels and the height follows.
  EXPECT_EQ(big->pixelHeight(), 59);
  EXPECT_DOUBLE_EQ(big->size().width, 59.0);
  EXPECT_EQ(centre(decoded(*big)), (std::array<int, 4>{255, 0, 0, 255}));
  // A refusal is a null pointer here; the placeholder is put in its place by the catalogue.
  EXPECT_EQ(icons.checked(dir.file("past.png"), 59), nullptr);
}

}  // namespace
