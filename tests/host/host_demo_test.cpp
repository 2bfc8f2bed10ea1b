// The headless demo that ./run falls back to without a display: one whole gesture on whatever the launcher
// shows, its pictures and a script that replays it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "HostProcess.h"
#include "TempDir.h"

namespace {

using lj::test::HostProcess;
using lj::test::TempDir;

class HeadlessDemoTest : public ::testing::Test {
 protected:
  lj::test::HostOutput demo(const std::string& folder, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--demo", folder});
    HostProcess host(args, dir.file("device"));
    return host.finish();
  }

  std::string writeFile(const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name)) << text;
    return dir.file(name);
  }

  TempDir dir;
};

TEST_F(HeadlessDemoTest, LaunchesAnApplicationAndLeavesAPictureOfEachStep) {
  // A folder that does not exist yet, with a space in its name, which no script line could name.
  const std::string folder = dir.file("demo pictures/run");
  auto out = demo(folder);
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  const auto launches = out.all("launch");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NE(out.errors.find(folder), std::string::npos) << out.errors;
  EXPECT_NE(out.errors.find("> down "), std::string::npos) << "the script lines are printed as they run";

  for (const char* step : {"1-trigger", "2-letter", "3-list", "4-launched"}) {
    const std::string file = folder + "/" + step + ".png";
    cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
    EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS) << file;
    EXPECT_EQ(cairo_image_surface_get_width(picture), 750) << file;
    cairo_surface_destroy(picture);
  }

  // The script it saved replays the same gesture to the same launch.
  std::ifstream saved(folder + "/demo.script");
  std::string script((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  const auto workingFolder = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  auto replay = lj::test::runScript(script, {}, dir.file("device"));
  std::filesystem::current_path(workingFolder);
  ASSERT_EQ(replay.exitStatus, 0) << replay.errors;
  EXPECT_EQ(replay.all("launch"), launches);
}

TEST_F(HeadlessDemoTest, FindsTheLettersWhereverTheSettingsPutThem) {
  const std::string prefs =
      writeFile("prefs.plist",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>sideMode</key><integer>1</integer></dict></plist>\n");
  // Turned, on a system that reports landscape with portrait-shaped bounds, so the launcher fills the screen.
  for (const char* orientation : {"1", "3"}) {
    auto out = demo(dir.file(std::string("right-") + orientation),
                    {"--prefs", prefs, "--orientation", orientation, "--system-version", "10.3"});
    EXPECT_EQ(out.exitStatus, 0) << orientation << out.errors;
    EXPECT_EQ(out.all("launch").size(), 1u) << orientation;
  }
}

TEST_F(HeadlessDemoTest, OnTheDesktopsEntriesItShowsTheCardAndStartsNothing) {
  // An application that would leave a file behind if it ever ran.
  const std::string marker = dir.file("started");
  std::filesystem::create_directories(dir.file("data/applications"));
  writeFile("data/applications/org.example.Marker.desktop",
            "[Desktop Entry]\nType=Application\nName=Marker\nExec=touch " + marker + "\n");
  setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
  setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
  auto out = demo(dir.file("xdg"), {"--catalogue", "xdg"});
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  unsetenv("XDG_CACHE_HOME");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  EXPECT_EQ(out.all("launch"), (std::vector<lj::test::Json>{"org.example.Marker"}));
  EXPECT_TRUE(out.all("launchFailed").empty());
  EXPECT_NE(out.errors.find("launched Marker (org.example.Marker)"), std::string::npos) << out.errors;
  EXPECT_NE(out.errors.find("card"), std::string::npos) << out.errors;
  // A launch through the start service would have run it well within this.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(HeadlessDemoTest, SaysWhyItStopsWhenThereIsNothingToLaunch) {
  const std::string empty = writeFile("empty.plist",
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<plist version=\"1.0\"><array/></plist>\n");
  auto out = demo(dir.file("empty"), {"--catalogue", empty});
  EXPECT_EQ(out.exitStatus, 2);
  EXPECT_NE(out.errors.find("no application"), std::string::npos) << out.errors;
  EXPECT_TRUE(out.all("launch").empty());

  // The demo reads no script from standard input, so it cannot be the headless host as well.
  auto both = lj::test::runScript("", {"--demo", dir.file("both")}, dir.file("device"));
  EXPECT_EQ(both.exitStatus, 2);
  EXPECT_NE(both.errors.find("--headless and --demo"), std::string::npos) << both.errors;
}

}  // namespace
