// The interactive host in a real X window on a virtual display, driven by real input events: a key fires the
// trigger, the mouse presses a letter, drags into its list and lets go, and the launch is printed; a
// screenshot of the window shows the overlay, then the launched demo application's card until Escape. Skipped
// where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "HostProcess.h"
#include "TempDir.h"
#include "VirtualDisplay.h"

namespace {

using lj::test::commandOutput;
using lj::test::HostProcess;
using lj::test::Json;
using lj::test::onPath;
using lj::test::Screenshot;
using lj::test::TempDir;
using lj::test::VirtualDisplay;

struct Point {
  double x{-1}, y{-1};
};

double brightness(std::uint32_t rgb) {
  return ((rgb >> 16 & 0xff) + (rgb >> 8 & 0xff) + (rgb & 0xff)) / 3.0;
}

// Pictures of the window taken until one shows what `shows` looks for, for at most 15 seconds: a loaded
// machine draws late, and a fixed pause would make the test depend on how busy it is. The last picture taken
// either way.
template <class Shows>
Screenshot waitForShot(const std::string& display, unsigned long window, Shows shows) {
  Screenshot shot;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    shot = Screenshot::of(display, window);
    if (shot.width > 0 && shows(shot)) break;
  } while (std::chrono::steady_clock::now() < deadline);
  return shot;
}

class WindowUnderXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }

  std::vector<std::string> hostArgs() const { return {"--catalogue", "demo"}; }

  // The first entry of a list in a dump of the upright launcher, and its centre in screen points.
  static std::pair<Json, Point> firstEntry(const Json& dump, const std::string& list) {
    const Json* l = lj::test::findInDump(dump, "name", list);
    if (l)
      for (const auto& e : (*l)["subviews"])
        if (e["class"] == "LJPanel" && !e["hidden"].get<bool>())
          return {e,
                  {(*l)["frame"][0].get<double>() + e["center"][0].get<double>(),
                   (*l)["frame"][1].get<double>() + e["center"][1].get<double>()}};
    return {Json(), {}};
  }

  bool xdotool(const std::string& arguments) {
    return commandOutput("DISPLAY=" + display.name() + " timeout 20 xdotool " + arguments + " 2>&1")
        .has_value();
  }

  TempDir dir;
  VirtualDisplay display;
};

TEST_F(WindowUnderXvfbTest, AKeyAndAMouseDragLaunchAndTheWindowShowsTheOverlayThenTheCard) {
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  // Where the letter and its list will be, learnt headless from the same catalogue and settings.
  auto layout = lj::test::runScript("activate\nwait 0.4\ndump\n", hostArgs(), dir.file("device"));
  ASSERT_EQ(layout.exitStatus, 0) << layout.errors;
  const Point letter = firstEntry(layout.dumps().at(0), "alphabetPanel").second;
  ASSERT_GE(letter.x, 0);
  auto opened = lj::test::runScript(
      "activate\nwait 0.4\ndown " + std::to_string(letter.x) + " " + std::to_string(letter.y) + "\ndump\n",
      hostArgs(), dir.file("device"));
  const auto [entry, app] = firstEntry(opened.dumps().at(0), "alphabetPanelSublist");
  ASSERT_TRUE(entry.is_object());

  setenv("DISPLAY", display.name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  HostProcess host(hostArgs(), dir.file("device"));
  ASSERT_TRUE(host.started());
  auto found = lj::test::findVisibleWindows(display.name(), "--name '^Letterjump$'");
  ASSERT_TRUE(found) << "no window appeared on " << display.name() << ": " << host.finish().errors;
  const unsigned long window = std::stoul(*found);
  const std::string w = std::to_string(window);

  // At two pixels a point the window would not fit on the 1024 x 768 display: it is made smaller.
  auto geometry = commandOutput("DISPLAY=" + display.name() + " xdotool getwindowgeometry --shell " + w);
  ASSERT_TRUE(geometry);
  const int width = std::atoi(geometry->substr(geometry->find("WIDTH=") + 6).c_str());
  const int height = std::atoi(geometry->substr(geometry->find("HEIGHT=") + 7).c_str());
  EXPECT_LE(height, 768);
  EXPECT_GT(width, 375);
  EXPECT_LT(width, 750);
  const double scale = width / 375.0;
  auto at = [&](Point p) {
    return std::to_string(int(p.x * scale + 0.5)) + " " + std::to_string(int(p.y * scale + 0.5));
  };

  // The home screen, once the window has drawn it and holds still.
  Screenshot previous;
  const Screenshot home = waitForShot(display.name(), window, [&](const Screenshot& shot) {
    const bool drawn = std::any_of(shot.pixels.begin(), shot.pixels.end(),
                                   [&](std::uint32_t p) { return p != shot.pixels.front(); });
    const bool still = shot.pixels == previous.pixels;
    previous = shot;
    return drawn && still;
  });
  ASSERT_EQ(home.width, width);

  ASSERT_TRUE(xdotool("mousemove --window " + w + " " + at({187, 400})));
  ASSERT_TRUE(xdotool("windowfocus --sync " + w));
  ASSERT_TRUE(xdotool("key space"));
  // The overlay darkens the home screen and lays its strip of letters along the left edge.
  auto stripLight = [&](const Screenshot& shot) {
    double light = 0;
    int count = 0;
    for (int y = int(100 * scale); y < int(500 * scale); y += 3)
      for (int x = 0; x < int(45 * scale); x += 3, ++count) light += brightness(shot.at(x, y));
    return light / count;
  };
  // Once it has faded in and holds still.
  const Screenshot overlay = waitForShot(display.name(), window, [&](const Screenshot& shot) {
    const bool still = shot.pixels == previous.pixels;
    previous = shot;
    return shot.width == width && stripLight(shot) < stripLight(home) - 10 && still;
  });
  ASSERT_EQ(overlay.width, width);
  EXPECT_LT(stripLight(overlay), stripLight(home) - 10);
  EXPECT_NE(overlay.pixels, home.pixels);

  ASSERT_TRUE(xdotool("mousemove --window " + w + " " + at(letter)));
  ASSERT_TRUE(xdotool("mousedown 1"));
  ASSERT_TRUE(xdotool("mousemove --window " + w + " " + at({(letter.x + app.x) / 2, letter.y})));
  ASSERT_TRUE(xdotool("mousemove --window " + w + " " + at({app.x, letter.y})));
  ASSERT_TRUE(xdotool("mousemove --window " + w + " " + at(app)));
  ASSERT_TRUE(xdotool("mouseup 1"));

  std::optional<std::string> launch;
  while (auto line = host.readLine(std::chrono::seconds(20))) {
    Json json = Json::parse(*line, nullptr, false);
    if (json.is_object() && json.contains("launch")) {
      launch = json["launch"].get<std::string>();
      break;
    }
  }
  ASSERT_TRUE(launch) << "no launch was printed";
  EXPECT_EQ(*launch, entry["app"].get<std::string>());

  // The demo's application opens as a full-screen card, light where the home screen is dark; Escape, which
  // the closed launcher does not take, closes it again.
  auto meanLight = [&](const Screenshot& shot) {
    double light = 0;
    int n = 0;
    for (int y = int(450 * scale); y < int(600 * scale); y += 3)
      for (int x = int(40 * scale); x < int(335 * scale); x += 3, ++n) light += brightness(shot.at(x, y));
    return light / n;
  };
  const Screenshot card = waitForShot(display.name(), window, [&](const Screenshot& shot) {
    return shot.width == width && meanLight(shot) > meanLight(home) + 40;
  });
  ASSERT_EQ(card.width, width);
  EXPECT_GT(meanLight(card), meanLight(home) + 40);
  ASSERT_TRUE(xdotool("key Escape"));
  const Screenshot closed = waitForShot(display.name(), window, [&](const Screenshot& shot) {
    return shot.width == width && meanLight(shot) < meanLight(card) - 40;
  });
  EXPECT_LT(meanLight(closed), meanLight(card) - 40);
}

}  // namespace

// Turning the device (keys 1 to 4) turns the window about its centre and keeps it whole on the display,
// made smaller where the turned picture would not fit; q then closes it and ends the host.
TEST_F(WindowUnderXvfbTest, TurningKeepsTheWindowOnTheDisplayAndQQuits) {
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  setenv("DISPLAY", display.name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  // Quitting unloads the X libraries SDL opened, and the few bytes they keep for the process can then no
  // longer be named in the leak checker's suppressions; this host is not leak-checked (the drag test's is).
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
  HostProcess host(hostArgs(), dir.file("device"));
  ASSERT_TRUE(host.started());
  auto found = lj::test::findVisibleWindows(display.name(), "--name '^Letterjump$'");
  ASSERT_TRUE(found) << "no window appeared on " << display.name() << ": " << host.finish().errors;
  const std::string w = std::to_string(std::stoul(*found));

  struct Placement {
    int x{0}, y{0}, width{0}, height{0};
  };
  auto placement = [&] {
    Placement p;
    if (auto shell = commandOutput("DISPLAY=" + display.name() + " xdotool getwindowgeometry --shell " + w)) {
      auto value = [&](const std::string& name) {
        const auto at = shell->find("\n" + name + "=");
        return at == std::string::npos ? 0 : std::atoi(shell->c_str() + at + name.size() + 2);
      };
      p = {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    }
    return p;
  };
  ASSERT_TRUE(xdotool("windowfocus --sync " + w));
  for (const char* key : {"3", "1", "4", "2", "3"}) {
    const bool landscape = key[0] == '3' || key[0] == '4';
    ASSERT_TRUE(xdotool(std::string("key ") + key));
    // The display takes the new size and place a little later; they are waited for, not a fixed time.
    auto onDisplay = [](const Placement& p) {
      return p.x >= 0 && p.y >= 0 && p.x + p.width <= 1024 && p.y + p.height <= 768;
    };
    Placement p;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      p = placement();
    } while (((p.width > p.height) != landscape || !onDisplay(p)) &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(p.width > p.height, landscape) << "orientation " << key;
    // The whole window on the 1024 x 768 display; turned to landscape it takes the display's width.
    EXPECT_GE(p.x, 0) << "orientation " << key;
    EXPECT_GE(p.y, 0) << "orientation " << key;
    EXPECT_LE(p.x + p.width, 1024) << "orientation " << key << " at x = " << p.x << ", " << p.width
                                   << " wide";
    EXPECT_LE(p.y + p.height, 768) << "orientation " << key << " at y = " << p.y << ", " << p.height
                                   << " high";
    EXPECT_GT(std::max(p.width, p.height), 700) << "orientation " << key;
  }

  ASSERT_TRUE(xdotool("key q"));
  const auto ended = host.finish(std::chrono::seconds(20));
  EXPECT_EQ(ended.exitStatus, 0) << ended.errors;
}
