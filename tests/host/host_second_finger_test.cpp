// A second finger while one is held on an application entry: ignored, so it neither launches nor cancels.
#include <gtest/gtest.h>

#include <string>

#include "HostProcess.h"
#include "TempDir.h"

namespace {

using lj::test::findInDump;
using lj::test::Json;

// Replays one gesture in several runs, changing only where a second finger comes down, and checks
// launches and the open sublist. The points are measured first: a plain dump gives the letters A
// and D, then a run that holds D gives the entry Donut from the open sublist. They stay valid from
// run to run because each run uses the same catalogue and preferences file.
class SecondFingerTest : public ::testing::Test {
 protected:
  lj::test::HostOutput run(const std::string& script) {
    return lj::test::runScript(script,
                               {"--catalogue", std::string(LJ_FIXTURES_DIR) + "/gesture/catalogue.plist",
                                "--prefs", dir.file("prefs.plist")},
                               dir.path());
  }
  // The screen point, as "X Y", of the entry showing `text` in a list (the overlay is not turned).
  static std::string entryPoint(const Json& dump, const std::string& list, const std::string& text) {
    const Json* l = findInDump(dump, "name", list);
    if (!l) return "0 0";
    // The class is tested first so that text is read from LJPanel subviews only; indexing a const
    // Json with a key it lacks is not allowed.
    for (const auto& e : (*l)["subviews"])
      if (e["class"] == "LJPanel" && e["text"] == text)
        return std::to_string(l->at("frame")[0].get<double>() + e["center"][0].get<double>()) + " " +
               std::to_string(l->at("frame")[1].get<double>() + e["center"][1].get<double>());
    // A fatal assertion needs a function returning void, so this records the failure and still
    // returns a well-formed point.
    ADD_FAILURE() << "no entry " << text << " in " << list;
    return "0 0";
  }
  lj::test::TempDir dir;
};

TEST_F(SecondFingerTest, ADownElsewhereWhileAnEntryIsHeldLaunchesNothing) {
  auto layout = run("activate\ndump\n");
  ASSERT_EQ(layout.exitStatus, 0) << layout.errors;
  const auto layoutDumps = layout.dumps();
  ASSERT_EQ(layoutDumps.size(), 1u);
  const std::string a = entryPoint(layoutDumps[0], "alphabetPanel", "A");
  const std::string d = entryPoint(layoutDumps[0], "alphabetPanel", "D");
  auto opened = run("activate\ndown " + a + "\nmove " + d + "\ndump\n");
  ASSERT_EQ(opened.exitStatus, 0) << opened.errors;
  const auto openedDumps = opened.dumps();
  ASSERT_EQ(openedDumps.size(), 1u);
  const std::string donut = entryPoint(openedDumps[0], "alphabetPanelSublist", "Donut");

  // The gesture stops on Donut without a lift, so a launch in the loop could only come from the
  // second down.
  const std::string held = "activate\ndown " + a + "\nmove " + d + "\nmove " + donut + "\n";
  // The points are the held entry itself, a letter, a near corner, and a spot beyond the default
  // 375 by 667 screen.
  for (const std::string& elsewhere : {donut, a, std::string("5 5"), std::string("1000 1000")}) {
    auto out = run(held + "down " + elsewhere + "\ndump\n");
    ASSERT_EQ(out.exitStatus, 0) << out.errors;
    EXPECT_TRUE(out.all("launch").empty()) << "second finger at " << elsewhere;
    const auto dumps = out.dumps();
    ASSERT_EQ(dumps.size(), 1u);
    const Json* sublist = findInDump(dumps[0], "name", "alphabetPanelSublist");
    ASSERT_NE(sublist, nullptr) << "the overlay stays open";
    EXPECT_FALSE((*sublist)["touched"].is_null()) << "the held entry stays highlighted";
  }
  // The held finger's own lift on the entry still launches it, once.
  auto lifted = run(held + "down 5 5\nup " + donut + "\n");
  ASSERT_EQ(lifted.exitStatus, 0) << lifted.errors;
  EXPECT_EQ(lifted.all("launch").size(), 1u);
}

}  // namespace
