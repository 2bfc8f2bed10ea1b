// The whole gesture through the host, as a finger does it: touch a letter, slide along the strip, slide into
// the sublist and lift on an application.
#include <gtest/gtest.h>

#include <filesystem>

#include "HostRun.h"
#include "PythonPlist.h"
#include "TempDir.h"

namespace {

using lj::test::findInDump;
using json = lj::test::Json;

class HostGestureTest : public ::testing::Test {
 protected:
  lj::test::HostOutput run(const std::string& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--catalogue", std::string(LJ_FIXTURES_DIR) + "/gesture/catalogue.plist",
                                     "--prefs", dir.file("prefs.plist")};
    args.insert(args.end(), extra.begin(), extra.end());
    return lj::test::runHost(script, args, dir.path());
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
  lj::test::TempDir dir;
};

TEST_F(HostGestureTest, TouchSlideAndLiftLaunchesTheApplication) {
  // First learn where the letters are.
  auto layout = run("activate\ndump\n");
  ASSERT_EQ(layout.exitStatus, 0) << layout.errors;
  const json before = layout.dumps().at(0);
  const auto a = entryCentre(before, "alphabetPanel", "A");
  const auto d = entryCentre(before, "alphabetPanel", "D");

  // Down on A, then dump.
  auto first = run("activate\ndown " + point(a) + "\ndump\n");
  const json expanded = first.dumps().at(0);
  const json* sublist = findInDump(expanded, "alphabetPanelSublist");
  EXPECT_FALSE((*sublist)["hidden"].get<bool>());
  EXPECT_EQ(sublistApps(expanded), (std::vector<std::string>{"com.example.apple", "com.example.avocado"}));
  EXPECT_EQ((*lj::test::findView(*sublist, "titleLabel"))["text"], "A");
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
  ASSERT_EQ(done.exitStatus, 0) << done.errors;
  const json over = done.dumps().at(0);
  const json* sub = findInDump(over, "alphabetPanelSublist");
  const int touched = (*sub)["touched"].get<int>();
  EXPECT_EQ((*sub)["subviews"][touched]["app"], "com.example.donut");
  EXPECT_EQ(done.launches(), std::vector<std::string>{"com.example.donut"});
  const json after = done.dumps().at(1);
  EXPECT_FALSE(after["controller"]["ljw"].get<bool>());
  EXPECT_TRUE(after["windows"].empty());
  EXPECT_TRUE(std::filesystem::exists(dir.file("prefs.plist"))) << "the launch is remembered";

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
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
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
  std::ofstream(dir.file("prefs.plist")) << R"(<?xml version="1.0" encoding="UTF-8"?>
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

class HostSideModeTest : public HostGestureTest,
                         public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(HostSideModeTest, AReleaseInAnEmptyAreaCollapsesOrCloses) {
  const auto [side, staysOpen] = GetParam();
  std::ofstream(dir.file("prefs.plist"))
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>sideMode</key>"
      << "<integer>" << side << "</integer></dict></plist>";
  // (200, 334) lies in the gap between the two content panels, in every layout.
  auto r = run("activate\ntap 200 334\ndump\n");
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(r.dumps().at(0)["controller"]["ljw"].get<bool>(), staysOpen);
}

INSTANTIATE_TEST_SUITE_P(SideModes, HostSideModeTest,
                         ::testing::Values(std::pair{0, true}, std::pair{1, false}, std::pair{2, false},
                                           std::pair{5, true}));

TEST_F(HostGestureTest, OnlyMovesStrictlyInsideTheEdgeBandSwitchSides) {
  auto r =
      run("activate\ndown 325 100\ndump\nmove 325.5 100\ndump\nmove 50 100\ndump\nmove 49.5 100\ndump\n");
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  const auto dumps = r.dumps();
  std::vector<bool> left;
  for (auto& d : dumps) left.push_back(d["windows"][0]["subviews"][0]["isLayoutLeft"].get<bool>());
  EXPECT_EQ(left, (std::vector<bool>{true, false, false, true}));
}

TEST_F(HostGestureTest, AutomationWalksClosesReopensAndWalksAgain) {
  // 26 letters and the strip's empty-list label: 27 steps, 0.2 s apart.
  std::string catalogue = "[";
  for (char c = 'A'; c <= 'Z'; ++c)
    catalogue += std::string("{'identifier': 'app.") + c + "', 'name': '" + c + "pp'},";
  const auto written = lj::test::runPython("plistlib.dump(" + catalogue + "], open(sys.argv[1], 'wb'))\n",
                                           {dir.file("cat.plist")});
  ASSERT_EQ(written.exitStatus, 0) << written.err;
  auto r = lj::test::runHost(
      "call start_automate\nwait 0.2\ndump\nwait 5.15\ndump\nwait 0.1\ndump\nwait 0.85\ndump\nwait "
      "0.2\ndump\n"
      "wait 1.15\ndump\n",
      {"--catalogue", dir.file("cat.plist"), "--prefs", dir.file("prefs.plist")}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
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
}

}  // namespace
