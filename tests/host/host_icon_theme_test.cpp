// The desktop's icon theme as the freedesktop rules find icons in it: the user's theme, the themes it
// inherits and hicolor last, each folder's size and type from index.theme, PNG, SVG, SVGZ and XPM pictures,
// and the theme the desktop's settings name.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "Files.h"
#include "IconFixtures.h"
#include "PngFile.h"
#include "TempDir.h"
#include "apps/CatalogueXdg.h"
#include "icons/IconDecoder.h"
#include "icons/IconTheme.h"
#include "icons/XSettings.h"

namespace {

namespace fs = std::filesystem;
using lj::test::writeFileMakingFolders;
using lj::test::writePng;

// The centre pixel of an icon once the icon service has decoded it (the placeholder until then).
std::array<int, 4> centre(const ljp::Image& image) {
  image.rgba();
  host::IconDecoder::shared().settle();
  const auto& p = image.rgba();
  std::size_t at = ((image.pixelHeight() / 2) * std::size_t(image.pixelWidth()) + image.pixelWidth() / 2) * 4;
  return {p[at], p[at + 1], p[at + 2], p[at + 3]};
}

const std::string kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8' "
    "fill='#00f'/></svg>";

// A theme "Fixture" that inherits "Parent", over two base folders (the user's first), and hicolor.
class IconThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path fixture = system / "icons/Fixture";
    lj::test::writeThemeIndex(fixture, "Parent,hicolor",
                              {{"16x16/apps", "Size=16\nType=Fixed\n"},
                               {"48x48/apps", "Size=48\nType=Fixed\n"},
                               {"scalable/apps", "Size=48\nType=Scalable\nMinSize=8\nMaxSize=64\n"},
                               {"24x24@2/apps", "Size=24\nScale=2\nType=Fixed\n"},
                               {"../escape", "Size=48\nType=Fixed\n"}});
    writePng(fixture / "16x16/apps/two.png", 16, 16, 1, 0, 0);
    writePng(fixture / "48x48/apps/two.png", 48, 48, 1, 0, 0);
    writePng(fixture / "48x48/apps/mixed.png", 48, 48, 1, 0, 0);
    writeFileMakingFolders(fixture / "scalable/apps/mixed.svg", kSvg);
    lj::test::writeSvgz(fixture / "scalable/apps/vector.svgz", "#0000ff");
    lj::test::writeXpm(fixture / "48x48/apps/old.xpm", 48, 48, "#00FF00");
    writePng(fixture / "48x48/apps/pref.png", 48, 48, 1, 0, 0);
    lj::test::writeXpm(fixture / "48x48/apps/pref.xpm", 48, 48, "#00FF00");
    writePng(fixture / "16x16/apps/shadow.png", 16, 16, 1, 0, 0);
    writePng(fixture / "24x24@2/apps/sharp.png", 48, 48, 1, 0, 0);
    writePng(fixture / "48x48/apps/sharp.png", 48, 48, 1, 0, 0);
    writePng(system / "icons/escape/outside.png", 4, 4, 1, 0, 0);
    // The user's copy of the theme holds only pictures; the system's index describes its folders.
    writePng(user / "icons/Fixture/48x48/apps/two.png", 48, 48, 0, 1, 0);

    const fs::path parent = system / "icons/Parent";
    lj::test::writeThemeIndex(parent, "", {{"64x64/apps", "Size=64\nType=Threshold\nThreshold=4\n"}});
    writePng(parent / "64x64/apps/inherited.png", 64, 64, 1, 0, 0);
    writePng(parent / "64x64/apps/both.png", 64, 64, 1, 0, 0);
    writePng(parent / "64x64/apps/shadow.png", 64, 64, 1, 0, 0);

    writePng(system / "icons/hicolor/48x48/apps/both.png", 48, 48, 1, 0, 0);
    writePng(system / "icons/hicolor/48x48/apps/only-hicolor.png", 48, 48, 1, 0, 0);
    writePng(system / "icons/loose.png", 8, 8, 1, 0, 0);
    writePng(system / "pixmaps/pixmap.png", 8, 8, 1, 0, 0);
    lj::test::writeXpm(system / "pixmaps/pixmap-xpm.xpm", 8, 8, "#00FF00");
  }
  std::vector<std::string> dirs() const { return {user.string(), system.string()}; }

  lj::test::TempDir dir;
  const fs::path user = dir.file("user"), system = dir.file("system");
};

TEST_F(IconThemeTest, FindsEachIconWhereTheRulesSay) {
  host::IconTheme theme;
  theme.build(dirs(), "", "Fixture", nullptr);
  EXPECT_EQ(theme.chain(), (std::vector<std::string>{"Fixture", "Parent", "hicolor"}))
      << "hicolor ends the chain though Fixture names it before";

  const fs::path fixture = system / "icons/Fixture";
  struct Case {
    const char* icon;
    int size, scale;
    fs::path file;
  } cases[] = {
      {"two", 16, 1, fixture / "16x16/apps/two.png"},
      {"two", 48, 1, user / "icons/Fixture/48x48/apps/two.png"},  // a folder's user copy before the system's
      {"two", 40, 1, user / "icons/Fixture/48x48/apps/two.png"},  // the closer of two sizes: 48, not 16
      {"two", 22, 1, fixture / "16x16/apps/two.png"},             // ... and here 16, not 48
      {"two.png", 16, 1, fixture / "16x16/apps/two.png"},         // a name with its extension
      {"mixed", 48, 1, fixture / "48x48/apps/mixed.png"},         // the first folder that matches
      {"mixed", 32, 1, fixture / "scalable/apps/mixed.svg"},      // within the scalable folder's range
      {"mixed", 100, 1, fixture / "scalable/apps/mixed.svg"},     // 36 from its range, 52 from 48
      {"vector", 128, 1, fixture / "scalable/apps/vector.svgz"},
      {"old", 48, 1, fixture / "48x48/apps/old.xpm"},
      {"pref", 48, 1, fixture / "48x48/apps/pref.png"},  // PNG before XPM in one folder
      {"sharp", 24, 2, fixture / "24x24@2/apps/sharp.png"},
      {"sharp", 48, 1, fixture / "48x48/apps/sharp.png"},
      {"shadow", 64, 1, fixture / "16x16/apps/shadow.png"},  // the first theme that has it, however far
      {"inherited", 60, 1, system / "icons/Parent/64x64/apps/inherited.png"},  // within the threshold
      {"both", 48, 1, system / "icons/Parent/64x64/apps/both.png"},  // the inherited theme before hicolor
      {"only-hicolor", 48, 1, system / "icons/hicolor/48x48/apps/only-hicolor.png"},
      {"loose", 48, 1, system / "icons/loose.png"},
      {"pixmap", 48, 1, system / "pixmaps/pixmap.png"},
      {"pixmap-xpm", 48, 1, system / "pixmaps/pixmap-xpm.xpm"},
      {"outside", 48, 1, ""},  // a folder index.theme names outside the theme is not looked in
      {"../Parent/64x64/apps/both", 48, 1, ""},
      {"missing", 48, 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(theme.find(c.icon, c.size, c.scale), c.file.string())
        << c.icon << " at " << c.size << "@" << c.scale;

  // Without the user's theme, the same names come from hicolor and the unthemed pictures only.
  host::IconTheme fallback;
  fallback.build(dirs(), "", "NoSuchTheme", nullptr);
  EXPECT_EQ(fallback.chain(), (std::vector<std::string>{"hicolor"}));
  EXPECT_EQ(fallback.find("both", 48), (system / "icons/hicolor/48x48/apps/both.png").string());
  EXPECT_EQ(fallback.find("inherited", 48), "");
}

TEST_F(IconThemeTest, EntriesShowTheirThemesPicturesOfEveryTypeAndChangesShowAtTheNextRequest) {
  const fs::path apps = system / "applications";
  auto entry = [&](const std::string& id, const std::string& icon) {
    writeFileMakingFolders(apps / (id + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + id +
                                                         "\nExec=true\nIcon=" + icon + "\n");
  };
  entry("inherited", "inherited");
  entry("old", "old");
  entry("vector", "vector");
  entry("late", "late");
  host::CatalogueXdg catalogue(dirs());
  catalogue.setChosenIconTheme("Fixture");
  ASSERT_EQ(catalogue.applications().size(), 4u);
  const auto placeholder = centre(*host::CatalogueIcons::placeholder(24));
  struct Case {
    const char16_t* id;
    std::array<int, 4> colour;
  } cases[] = {{u"inherited", {255, 0, 0, 255}},
               {u"late", placeholder},
               {u"old", {0, 255, 0, 255}},
               {u"vector", {0, 0, 255, 255}}};
  for (const auto& c : cases) {
    auto icon = catalogue.icon(24, c.id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(centre(*icon), c.colour) << std::string(c.id, c.id + std::char_traits<char16_t>::length(c.id));
  }

  // A picture added to the inherited theme, and a theme's index that now inherits another one.
  writePng(system / "icons/Parent/64x64/apps/late.png", 64, 64, 0, 0, 1);
  lj::test::writeThemeIndex(system / "icons/Other", "", {{"8x8/apps", "Size=8\nType=Fixed\n"}});
  writePng(system / "icons/Other/8x8/apps/other.png", 8, 8, 1, 1, 1);
  lj::test::writeThemeIndex(system / "icons/Parent", "Other",
                            {{"64x64/apps", "Size=64\nType=Threshold\nThreshold=4\n"}});
  catalogue.sharedApplications();
  EXPECT_EQ(centre(*catalogue.icon(24, u"late")), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(catalogue.themeForTesting().chain(),
            (std::vector<std::string>{"Fixture", "Parent", "Other", "hicolor"}));
}

// GSettings reads its schemas once per process, and each test is a process of its own.
TEST(IconThemeChoice, WithoutTheDesktopsSettingsHicolor) {
  lj::test::TempDir dir;
  unsetenv("DISPLAY");
  setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
  setenv("GSETTINGS_SCHEMA_DIR", dir.file("none").c_str(), 1);
  EXPECT_EQ(host::IconTheme::userTheme(""), "hicolor");
  EXPECT_EQ(host::IconTheme::userTheme("Chosen"), "Chosen");
}

TEST(IconThemeChoice, TheOptionThenTheDesktopsSetting) {
  lj::test::TempDir dir;
  unsetenv("DISPLAY");
  setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
  // The desktop's interface schema, its icon theme set to Fixture.
  const std::string schemas = dir.file("schemas");
  writeFileMakingFolders(
      schemas + "/org.gnome.desktop.interface.gschema.xml",
      "<schemalist><schema id='org.gnome.desktop.interface' path='/org/gnome/desktop/interface/'>"
      "<key name='icon-theme' type='s'><default>'Fixture'</default></key>"
      "</schema></schemalist>\n");
  ASSERT_EQ(std::system(("glib-compile-schemas " + schemas).c_str()), 0);
  setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  EXPECT_EQ(host::IconTheme::userTheme(""), "Fixture");
  EXPECT_EQ(host::IconTheme::userTheme("Chosen"), "Chosen");
}

// The settings block a daemon publishes, in either byte order; one cut short names nothing.
// Strings and integers are told apart.
TEST(IconThemeChoice, ReadsTheDisplaysSettingsBlock) {
  auto block = [](bool big) {
    std::string out;
    auto card16 = [&](std::uint32_t v) {
      for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * (big ? 1 - i : i))));
    };
    auto card32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * (big ? 3 - i : i))));
    };
    auto text = [&](const std::string& s) {
      out += s;
      out.append((4 - s.size() % 4) % 4, '\0');
    };
    out.push_back(big ? 1 : 0);
    out.append(3, '\0');
    card32(7);  // serial
    card32(3);  // settings
    out.push_back(0), out.push_back(0), card16(19), text("Net/DoubleClickTime"), card32(0), card32(400);
    out.push_back(2), out.push_back(0), card16(9), text("Gtk/Color"), card32(0), card32(0), card32(0);
    out.push_back(1), out.push_back(0), card16(17), text("Net/IconThemeName"), card32(0), card32(7),
        text("Fixture");
    return out;
  };
  for (bool big : {false, true}) {
    const std::string bytes = block(big);
    EXPECT_EQ(host::XSettings::parse(bytes, "Net/IconThemeName"), std::optional<std::string>("Fixture"))
        << big;
    EXPECT_EQ(host::XSettings::parse(bytes, "Net/ThemeName"), std::nullopt);
    EXPECT_EQ(host::XSettings::parse(bytes.substr(0, bytes.size() - 4), "Net/IconThemeName"), std::nullopt);
    // Integers, as Gtk/EnableAnimations is one; a setting of another type is not one.
    EXPECT_EQ(host::XSettings::parseInteger(bytes, "Net/DoubleClickTime"), std::optional<std::int32_t>(400));
    EXPECT_EQ(host::XSettings::parseInteger(bytes, "Net/IconThemeName"), std::nullopt);
    EXPECT_EQ(host::XSettings::parse(bytes, "Net/DoubleClickTime"), std::nullopt);
    EXPECT_EQ(host::XSettings::parseInteger(bytes, "Gtk/EnableAnimations"), std::nullopt);
  }
}

}  // namespace
