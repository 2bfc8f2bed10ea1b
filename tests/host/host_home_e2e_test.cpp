// The home screen under the overlay, driven through the host's script as a user would: its icons drawn where
// the dump says, taps that launch, drags that turn the page, the demo card, and pictures at a scale.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include "HostProcess.h"
#include "TempDir.h"

namespace {

using lj::test::HostOutput;
using lj::test::Json;

// LJ_FIXTURES_DIR is a string macro that has to come from the build; nothing here defines it.
const std::string kHomeFixtures = std::string(LJ_FIXTURES_DIR) + "/home";

// Channels run from 0 to 255. A value of -1 in all three means the picture could not be read,
// which no real pixel can match.
struct Rgb {
  int r, g, b;
};

// Each run is given the same prefs.plist in the test's own folder, so what one run stores there
// the next can read. Several tests use this fixture in two steps: a first run dumps where things
// lie, and a second run with the same catalogue touches those points.
class HomeScreenHostTest : public ::testing::Test {
 public:
  HostOutput run(const std::string& script, const std::string& catalogue = "demo") {
    return lj::test::runScript(script, {"--catalogue", catalogue, "--prefs", dir.file("prefs.plist")},
                               dir.path());
  }
  HostOutput runFixture(const std::string& script) { return run(script, kHomeFixtures + "/catalogue.plist"); }

  // Counts dumps from 0 in the order the script asked for them. at() throws when the script
  // stopped before that dump, so the test fails there instead of reading past the end.
  static Json home(const HostOutput& out, std::size_t index = 0) { return out.dumps().at(index)["home"]; }
  // The centre of the icon of `app` as the dump places it, "X Y".
  static std::string centreOf(const Json& home, const std::string& app) {
    // A frame is [x, y, width, height] in points. A frame of [10, 20, 60, 60] gives "40.000000
    // 50.000000", ready to paste after "tap " in a script.
    for (const auto& icon : home["icons"])
      if (icon["app"] == app) {
        const auto& f = icon["frame"];
        return std::to_string(f[0].get<double>() + f[2].get<double>() / 2) + " " +
               std::to_string(f[1].get<double>() + f[3].get<double>() / 2);
      }
    // The failure is recorded without leaving the function, because a fatal assertion cannot be
    // used where a value must be returned. The point returned only keeps the caller's script line
    // complete.
    ADD_FAILURE() << app << " is not on the screen";
    return "-1 -1";
  }

  lj::test::TempDir dir;
};

// The pixel of a PNG file at (x, y) in pixels.
Rgb pixelOf(const std::string& file, int x, int y, int* width = nullptr, int* height = nullptr) {
  // Cairo returns a surface even when the file is missing or broken, with the error in its status.
  // So the status decides whether the pixels may be read, and the surface is destroyed on both
  // paths.
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  Rgb rgb{-1, -1, -1};
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
    if (width) *width = cairo_image_surface_get_width(png);
    if (height) *height = cairo_image_surface_get_height(png);
    // The stride is in bytes and may exceed the width times four, so the row is found in bytes
    // before the cast to 32-bit pixels. The point must lie inside the picture, as it is not
    // checked here.
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png) +
                                                             y * cairo_image_surface_get_stride(png));
    const std::uint32_t p = row[x];
    // Red, green and blue sit below the alpha byte: 0xffff0000 gives {255, 0, 0}.
    rgb = {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
  }
  cairo_surface_destroy(png);
  return rgb;
}

TEST_F(HomeScreenHostTest, PictureAtScaleTwoShowsTheCataloguesOwnIconsWhereTheDumpPlacesThem) {
  const std::map<std::string, Rgb> colours = {
      {"com.example.red", {255, 0, 0}},       {"com.example.green", {0, 255, 0}},
      {"com.example.blue", {0, 0, 255}},      {"com.example.yellow", {255, 255, 0}},
      {"com.example.magenta", {255, 0, 255}}, {"com.example.cyan", {0, 255, 255}},
      {"com.example.black", {0, 0, 0}},
  };
  const std::string file = dir.file("home.png");
  // The dump and the picture come from one run with no touch between them, so the frames describe
  // exactly what was drawn.
  auto out = runFixture("dump\nrender " + file + " 2\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  const Json icons = home(out)["icons"];
  // The first four in the dock, the rest on the one page, every application once.
  ASSERT_EQ(icons.size(), 8u);
  for (std::size_t i = 0; i < icons.size(); ++i) EXPECT_EQ(icons[i]["dock"], i < 4) << icons[i];

  int width = 0, height = 0;
  // Only the size is wanted from this call; the pixel itself is ignored.
  pixelOf(file, 0, 0, &width, &height);
  EXPECT_EQ(width, 750);
  EXPECT_EQ(height, 1334);
  for (const auto& icon : icons) {
    const std::string app = icon["app"];
    // The fixture shows eight applications and the table has seven colours, so an application
    // without a known colour is passed over.
    if (!colours.count(app)) continue;
    const auto& f = icon["frame"];
    const Rgb want = colours.at(app);
    // The centre and a point near a corner, inside the rounded square.
    for (double share : {0.5, 0.3}) {
      // Frames are in points and the picture has two pixels to a point. With x 20 and width 60,
      // the share 0.5 gives pixel (20 + 30) * 2 = 100 and the share 0.3 gives (20 + 18) * 2 = 76.
      const int x = int((f[0].get<double>() + f[2].get<double>() * share) * 2);
      const int y = int((f[1].get<double>() + f[3].get<double>() * share) * 2);
      const Rgb got = pixelOf(file, x, y);
      EXPECT_NEAR(got.r, want.r, 4) << app << " at " << x << "," << y;
      EXPECT_NEAR(got.g, want.g, 4) << app << " at " << x << "," << y;
      EXPECT_NEAR(got.b, want.b, 4) << app << " at " << x << "," << y;
    }
  }
}

TEST_F(HomeScreenHostTest, PicturesAtEachScaleHaveTheirSizeAndBadScalesStopTheScript) {
  // The screen is 375 by 667 points. Leaving the scale out gives the same size as 2, and at 0.5
  // the halves 187.5 and 333.5 become 188 and 334, so a part of a pixel is rounded up.
  const struct {
    const char* scale;
    int width, height;
  } sizes[] = {{"", 750, 1334}, {" 1", 375, 667}, {" 3", 1125, 2001}, {" 0.5", 188, 334}};
  for (const auto& size : sizes) {
    // Every scale writes to the same file, but the expected sizes all differ, so a picture left by
    // the run before would fail the check.
    const std::string file = dir.file("scaled.png");
    auto out = run("render " + file + size.scale + "\n");
    ASSERT_EQ(out.exitStatus, 0) << size.scale << ": " << out.errors;
    int width = 0, height = 0;
    pixelOf(file, 0, 0, &width, &height);
    EXPECT_EQ(width, size.width) << size.scale;
    EXPECT_EQ(height, size.height) << size.scale;
  }
  // Not a number, zero, too large, negative, NaN and a word too many. Since 3 is accepted above
  // and 5 is refused here, the upper limit lies between them.
  for (const char* bad : {"two", "0", "5", "-2", "nan", "2 3"}) {
    auto out = run("dump\nrender " + dir.file("bad.png") + " " + bad + "\ndump\n");
    EXPECT_EQ(out.exitStatus, 2) << bad;
    EXPECT_NE(out.errors.find("line 2: render"), std::string::npos) << bad << ": " << out.errors;
    // The dump before the bad line was answered and the one after it was not: the script stops at
    // the error instead of skipping the line.
    EXPECT_EQ(out.dumps().size(), 1u) << bad;
  }
}

TEST_F(HomeScreenHostTest, RenderIntoAFolderOrAMissingFolderSaysWhich) {
  const struct {
    std::string file, message;
  } cases[] = {
      {dir.path(), dir.path() + ": is a folder"},
      {dir.file("missing/home.png"), "no such folder " + dir.file("missing")},
      {dir.file("prefs.plist/home.png"), dir.file("prefs.plist") + " is not a folder"},
  };
  // Makes an ordinary file where the third case needs a folder. The temporary stream closes at the
  // end of the statement, so the file exists before the first run, which also gets it as its empty
  // preferences.
  std::ofstream(dir.file("prefs.plist")) << "";
  for (const auto& c : cases) {
    auto out = run("render " + c.file + "\ndump\n");
    EXPECT_EQ(out.exitStatus, 2) << c.file;
    EXPECT_NE(out.errors.find("line 1"), std::string::npos) << out.errors;
    EXPECT_NE(out.errors.find(c.message), std::string::npos) << out.errors;
    EXPECT_TRUE(out.dumps().empty());
  }
}

TEST_F(HomeScreenHostTest, TapOnAnIconLaunchesItAndATapBesideThemNothing) {
  auto first = runFixture("dump\n");
  ASSERT_EQ(first.exitStatus, 0) << first.errors;
  const Json shown = home(first);
  // The second tap can reach its icon only if the first launch put no card over the icons, so the
  // order of launches checked below also depends on that.
  auto out = runFixture("tap " + centreOf(shown, "com.example.blue") + "\ntap " +
                        centreOf(shown, "com.example.magenta") + "\ntap 187 300\ndump\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  EXPECT_EQ(out.all("launch"), (std::vector<Json>{"com.example.blue", "com.example.magenta"}));
  // Only the demo catalogue's applications open as cards.
  EXPECT_TRUE(home(out)["card"].is_null());
}

TEST_F(HomeScreenHostTest, HorizontalDragTurnsThePageAndTheTapThenHitsThatPage) {
  auto out =
      run("dump\n"
          "down 300 300\nmove 200 302\nmove 100 305\nup 60 305\ndump\n"  // to the second page
          "down 300 300\nup 280 300\ndump\n"                             // too short: stays
          "down 300 300\nup 30 300\ndump\n"                              // a lift far away is a drag too
          "down 300 300\nup 30 300\ndump\n"                              // no page beyond the last
          "down 50 300\nmove 50 100\nup 50 80\ndump\n"                   // vertical: nothing
          "down 40 300\nup 330 300\ndump\n");                            // back
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  std::vector<int> pages;
  for (const auto& dump : out.dumps()) pages.push_back(dump["home"]["page"]);
  // One page for each dump: the start, 240 points left to page 1, 20 points which is too little,
  // 270 points left to page 2, a stop at the last of three pages, a vertical drag, and 290 points
  // right back to page 1.
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 1, 2, 2, 2, 1}));
  EXPECT_EQ(home(out)["pageCount"], 3);
  EXPECT_TRUE(out.all("launch").empty());

  // The icons shown differ from page to page; the dock stays.
  auto firstGridApp = [](const Json& h) {
    // Dock icons are listed too and are the same on every page, so they are skipped to find one
    // that tells the pages apart.
    for (const auto& icon : h["icons"])
      if (!icon["dock"].get<bool>()) return icon["app"].get<std::string>();
    return std::string();
  };
  EXPECT_NE(firstGridApp(home(out, 0)), firstGridApp(home(out, 1)));
  // The first entry is a dock icon. The whole entry is compared, frame included, so the dock must
  // not have moved either.
  EXPECT_EQ(home(out, 0)["icons"][0], home(out, 1)["icons"][0]);
  const std::string onPageTwo = firstGridApp(home(out, 1));
  // A new host starts on the first page, so the drag is repeated before the tap. The tap point
  // comes from the second dump of the earlier run.
  auto tapped = run("down 300 300\nup 60 300\ndump\ntap " + centreOf(home(out, 1), onPageTwo) + "\n");
  EXPECT_EQ(tapped.all("launch"), (std::vector<Json>{onPageTwo}));
}

TEST_F(HomeScreenHostTest, DemoLaunchOpensACardThatTheBarOrTheHomeGestureCloses) {
  const std::string budget = "com.quenbrook.demo.budget";
  auto first = run("dump\n");
  const std::string at = centreOf(home(first), budget);
  const std::string picture = dir.file("card.png");
  // The script taps the same point three times. The first and third taps open the card; the second
  // lands on the open card and must launch nothing. Near the bottom of the 667 point screen, a
  // swipe of 30 points from y 660 leaves the card open and one of 140 closes it.
  auto out = run("tap " + at + "\ndump\nrender " + picture + "\n" + "tap " + at +
                 "\n" +                                              // the card covers the icons
                 "tap 187 663\ndump\n" +                             // the bar closes it
                 "tap " + at + "\n" +                                // open again
                 "down 187 660\nmove 187 640\nup 187 630\ndump\n" +  // too short a swipe
                 "down 187 400\nmove 187 200\nup 187 100\ndump\n" +  // not from the bottom edge
                 "down 187 660\nmove 187 560\nup 187 520\ndump\n");  // the home gesture
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  // Two launches for three taps at that point: the tap on the covered icon is the one missing.
  EXPECT_EQ(out.all("launch"), (std::vector<Json>{budget, budget}));
  std::vector<Json> cards;
  for (const auto& dump : out.dumps()) cards.push_back(dump["home"]["card"]);
  const Json open = Json{{"app", budget}, {"name", "Budget"}};
  EXPECT_EQ(cards, (std::vector<Json>{open, nullptr, open, open, nullptr}));
  // The card hides the icons: none in the dump, and the picture shows the card's light paper where the dock
  // was.
  EXPECT_TRUE(home(out, 0)["icons"].empty());
  EXPECT_EQ(home(out, 1)["icons"].size(), home(first)["icons"].size());
  const std::string dockIcon = centreOf(home(first), "com.quenbrook.demo.alarms");
  // stod stops at the first character that is no part of a number, so the whole "X Y" string
  // yields X. The part from the space on yields Y, as stod skips leading blanks.
  const double dockX = std::stod(dockIcon), dockY = std::stod(dockIcon.substr(dockIcon.find(' ')));
  // The render line gave no scale, so the picture has two pixels to a point and both coordinates
  // are doubled.
  const Rgb paper = pixelOf(picture, int(dockX * 2), int(dockY * 2));
  EXPECT_GT(paper.r, 200);
  EXPECT_GT(paper.g, 200);
  EXPECT_GT(paper.b, 200);
}

TEST_F(HomeScreenHostTest, OverlayOpensAboveTheCardAndItsLaunchOpensTheNextCard) {
  const std::string maps = "com.quenbrook.demo.maps", budget = "com.quenbrook.demo.budget";
  // The first dump is taken before the overlay opens and gives the home icons; the second gives
  // the overlay's views.
  auto setup = run("call addRecentAppId " + maps + "\ndump\nactivate\ndump\n");
  ASSERT_EQ(setup.exitStatus, 0) << setup.errors;
  const Json overlay = setup.dumps().at(1);
  // The results of these searches point into `overlay`, which must therefore stay alive and
  // unchanged while they are used.
  const Json* view = lj::test::findInDump(overlay, "class", "LJView");
  const Json* panel = lj::test::findInDump(overlay, "name", "recentPanel");
  ASSERT_TRUE(view && panel);
  const Json* entry = lj::test::findView(*panel, "app", maps);
  ASSERT_NE(entry, nullptr) << panel->dump();
  // The view is not turned in portrait, so screen points are the sum of the frames' origins.
  const double x = (*view)["frame"][0].get<double>() + (*panel)["frame"][0].get<double>() +
                   (*entry)["center"][0].get<double>();
  const double y = (*view)["frame"][1].get<double>() + (*panel)["frame"][1].get<double>() +
                   (*entry)["center"][1].get<double>();

  // Nothing in this script adds the maps application to the recent ones. The entry has to carry
  // over from the setup run through the preferences file both runs share.
  auto out = run("tap " + centreOf(home(setup), budget) + "\nactivate\ndump\ntap " + std::to_string(x) + " " +
                 std::to_string(y) + "\ndump\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  const Json withOverlay = out.dumps().at(0);
  ASSERT_EQ(withOverlay["windows"].size(), 1u);
  EXPECT_FALSE(withOverlay["windows"][0]["hidden"].get<bool>());
  // The budget card is still open while the overlay's window is showing, so activating does not
  // close it.
  EXPECT_EQ(withOverlay["home"]["card"]["app"], budget);
  EXPECT_EQ(out.all("launch"), (std::vector<Json>{budget, maps}));
  // The tap went to the overlay and not to the card beneath, and the launched application's card
  // took the place of the budget one.
  EXPECT_EQ(home(out, 1)["card"]["app"], maps);
}

}  // namespace
