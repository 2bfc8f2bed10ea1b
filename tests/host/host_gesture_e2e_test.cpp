// The whole gesture through the host, as a finger does it: touch a letter, slide along the strip, slide into
// the sublist and lift on an application.
#include <gtest/gtest.h>

#include <filesystem>

#include "HostRun.h"

namespace {

using ljtest::findInDump;
using nlohmann::json;

class HostGestureTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = ljtest::makeTempDir(); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  ljtest::HostResult run(const std::string& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--catalogue", std::string(LJ_FIXTURES_DIR) + "/gesture/catalogue.plist",
                                     "--prefs", dir + "/prefs.plist"};
    args.insert(args.end(), extra.begin(), extra.end());
    return ljtest::runHost(script, args, dir);
  }
  // The centre, in screen points, of the index-th entry of a list, from a dump (the view is not turned).
  static std::pair<double, double> entryCentre(const json& dump, const std::string& list,
                                               const std::string& text) {
    const json* l = findInDump(dump, list);
    EXPECT_NE(l, nullptr);
    for (auto& e : (*l)["subviews"]) {
      if (e["class"] == "LJPanel" && e["text"] == text) {
        return {l->at("frame")[0].get<double>() + e["center"][0].get<double>(),
                l->at("frame")[1].get<double>() + e["center"][1].get<double>()};
      }
    }
    ADD_FAILURE() << "no entry " << text << " in " << list;
    return {0, 0};
  }
  static std::string point(std::pair<double, double> p) {
    return std::to_string(p.first) + " " + std::to_string(p.second);
  }
  static std::vector<std::string> sublistApps(const json& dump) {
    std::vector<std::string> ids;
    for (auto& e : (*findInDump(dump, "alphabetPanelSublist"))["subviews"])
      if (e["class"] == "LJPanel") ids.push_back(e["app"]);
    return ids;
  }
  std::string dir;
};

TEST_F(HostGestureTest, TouchSlideAndLiftLaunchesTheApplication) {
  // First learn where the letters are.
  auto layout = run("activate\ndump\n");
  ASSERT_EQ(layout.exitStatus, 0) << layout.stderrText;
  const json before = layout.dumps().at(0);
  const auto a = entryCentre(before, "alphabetPanel", "A");
  const auto d = entryCentre(before, "alphabetPanel", "D");

  // Down on A, then dump.
  auto first = run("activate\ndown " + point(a) + "\ndump\n");
  const json expanded = first.dumps().at(0);
  const json* sublist = findInDump(expanded, "alphabetPanelSublist");
  EXPECT_FALSE((*sublist)["hidden"].get<bool>());
  EXPECT_EQ(sublistApps(expanded), (std::vector<std::string>{"com.example.apple", "com.example.avocado"}));
  EXPECT_EQ((*ljtest::findView(*sublist, "titleLabel"))["text"], "A");
  for (const char* panel : {"recentPanel", "favouritesPanel"}) {
    EXPECT_DOUBLE_EQ((*findInDump(expanded, panel))["alpha"].get<double>(), 0.1) << panel;
    EXPECT_TRUE((*findInDump(expanded, panel))["isFrozen"].get<bool>()) << panel;
  }

  // Slide down to D, then across into the sublist onto Donut, and lift.
  auto mid = run("activate\ndown " + point(a) + "\nmove " + point({a.first, a.second + 1}) + "\nmove " +
                 point(d) + "\ndump\n");
  const json atD = mid.dumps().at(0);
  EXPECT_EQ(sublistApps(atD), (std::vector<std::string>{"com.example.date", "com.example.dill",
                                                        "com.example.donut", "com.example.durian"}));
  const auto donut = entryCentre(atD, "alphabetPanelSublist", "Donut");
  auto done = run("activate\ndown " + point(a) + "\nmove " + point(d) + "\nmove " + point(donut) +
                  "\ndump\nup " + point(donut) + "\ndump\n");
  ASSERT_EQ(done.exitStatus, 0) << done.stderrText;
  const json over = done.dumps().at(0);
  const json* sub = findInDump(over, "alphabetPanelSublist");
  const int touched = (*sub)["touched"].get<int>();
  EXPECT_EQ((*sub)["subviews"][touched]["app"], "com.example.donut");
  EXPECT_EQ(done.launches(), std::vector<std::string>{"com.example.donut"});
  const json after = done.dumps().at(1);
  EXPECT_FALSE(after["controller"]["ljw"].get<bool>());
  EXPECT_TRUE(after["windows"].empty());
  EXPECT_TRUE(std::filesystem::exists(dir + "/prefs.plist")) << "the launch is remembered";

  // The next activation lists it among the recents.
  auto again = run("activate\ndump\n");
  const json reopened = again.dumps().at(0);
  const json* recents = findInDump(reopened, "recentPanel");
  std::vector<std::string> ids;
  for (auto& e : (*recents)["subviews"])
    if (e["class"] == "LJPanel") ids.push_back(e["app"]);
  EXPECT_EQ(ids, std::vector<std::string>{"com.example.donut"});
}

TEST_F(HostGestureTest, TapOnALetterStaysExpandedAndAReleaseOnNothingCollapses) {
  auto layout = run("activate\ndump\n");
  const auto b = entryCentre(layout.dumps().at(0), "alphabetPanel", "B");
  auto r = run("activate\ntap " + point(b) + "\ndump\ntap 200 5\ndump\n");
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  EXPECT_FALSE((*findInDump(r.dumps().at(0), "alphabetPanelSublist"))["hidden"].get<bool>());
  EXPECT_TRUE(r.launches().empty());
  // (200, 5) lies on the recents panel's top edge, but the panel is frozen while the sublist is open, so the
  // release counts as one on nothing: in the follow mode the overlay collapses and stays open.
  const json collapsed = r.dumps().at(1);
  EXPECT_TRUE((*findInDump(collapsed, "alphabetPanelSublist"))["hidden"].get<bool>());
  EXPECT_DOUBLE_EQ((*findInDump(collapsed, "recentPanel"))["alpha"].get<double>(), 1.0);
  EXPECT_TRUE(collapsed["controller"]["ljw"].get<bool>());
}

TEST_F(HostGestureTest, TheCloseButtonClosesEvenWhenAlmostTransparent) {
  std::ofstream(dir + "/prefs.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>showClose</key><true/></dict></plist>)";
  auto layout = run("activate\ndump\n");
  const json shown = layout.dumps().at(0);
  const json* close = findInDump(shown, "closeButton");
  ASSERT_NE(close, nullptr);
  EXPECT_DOUBLE_EQ((*close)["alpha"].get<double>(), 0.05);
  const double x = (*close)["center"][0], y = (*close)["center"][1];
  auto r = run("activate\ntap " + point({x, y}) + "\ndump\n");
  EXPECT_FALSE(r.dumps().at(0)["controller"]["ljw"].get<bool>());
  EXPECT_TRUE(r.launches().empty());
}

}  // namespace

namespace {

class HostSideModeTest : public ::testing::TestWithParam<std::pair<int, bool>> {};

TEST_P(HostSideModeTest, AReleaseInAnEmptyAreaCollapsesOrCloses) {
  const auto [side, staysOpen] = GetParam();
  const std::string dir = ljtest::makeTempDir();
  std::ofstream(dir + "/prefs.plist")
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>sideMode</key>"
      << "<integer>" << side << "</integer></dict></plist>";
  // (200, 334) lies in the gap between the two content panels, in every layout.
  auto r = ljtest::runHost("activate\ntap 200 334\ndump\n",
                           {"--catalogue", std::string(LJ_FIXTURES_DIR) + "/gesture/catalogue.plist",
                            "--prefs", dir + "/prefs.plist"},
                           dir);
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  EXPECT_EQ(r.dumps().at(0)["controller"]["ljw"].get<bool>(), staysOpen);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SideModes, HostSideModeTest,
                         ::testing::Values(std::pair{0, true}, std::pair{1, false}, std::pair{2, false},
                                           std::pair{5, true}));

TEST(HostEdgeBandTest, OnlyMovesStrictlyInsideTheBandSwitchSides) {
  const std::string dir = ljtest::makeTempDir();
  auto r = ljtest::runHost(
      "activate\ndown 325 100\ndump\nmove 325.5 100\ndump\nmove 50 100\ndump\nmove 49.5 100\ndump\n",
      {"--catalogue", std::string(LJ_FIXTURES_DIR) + "/gesture/catalogue.plist", "--prefs",
       dir + "/prefs.plist"},
      dir);
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  const auto dumps = r.dumps();
  std::vector<bool> left;
  for (auto& d : dumps) left.push_back(d["windows"][0]["subviews"][0]["isLayoutLeft"].get<bool>());
  EXPECT_EQ(left, (std::vector<bool>{true, false, false, true}));
  std::filesystem::remove_all(dir);
}

TEST(HostAutomationTest, TheLauncherWalksClosesReopensAndWalksAgain) {
  const std::string dir = ljtest::makeTempDir();
  // 26 letters and the strip's empty-list label: 27 steps, 0.2 s apart.
  std::string catalogue = "[";
  for (char c = 'A'; c <= 'Z'; ++c)
    catalogue += std::string("{'identifier': 'app.") + c + "', 'name': '" + c + "pp'},";
  std::ofstream(dir + "/cat.py") << "import plistlib, sys\nplistlib.dump(" << catalogue
                                 << "], open(sys.argv[1], 'wb'))\n";
  ASSERT_EQ(std::system((std::string(LJ_PYTHON3) + " " + dir + "/cat.py " + dir + "/cat.plist").c_str()), 0);
  auto r = ljtest::runHost(
      "call start_automate\nwait 0.2\ndump\nwait 5.15\ndump\nwait 0.1\ndump\nwait 0.85\ndump\nwait "
      "0.2\ndump\n"
      "wait 1.15\ndump\n",
      {"--catalogue", dir + "/cat.plist", "--prefs", dir + "/prefs.plist"}, dir);
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 6u);
  auto shown = [](const json& d) { return d["controller"]["ljw"].get<bool>(); };
  auto cursor = [](const json& d) { return d["windows"][0]["subviews"][0]["subviews"].back()["center"]; };
  // 0.2 s: the first step put the cursor on the strip's first subview, the empty-list label.
  EXPECT_EQ(cursor(dumps[0]), json({25.0, 333.5}));
  EXPECT_TRUE(shown(dumps[1]));   // 5.35 s: the 27th step is still to come
  EXPECT_FALSE(shown(dumps[2]));  // 5.45 s: closed by the 27th step
  EXPECT_FALSE(shown(dumps[3]));  // 6.3 s
  EXPECT_TRUE(shown(dumps[4]));   // 6.5 s: reopened a second after closing
  // 7.65 s: the new walk, scheduled a second after reopening, has taken its first step.
  EXPECT_EQ(cursor(dumps[5]), json({25.0, 333.5}));
  std::filesystem::remove_all(dir);
}

}  // namespace
