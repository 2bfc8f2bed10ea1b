// Where the launcher view lands for each system version, device idiom and interface orientation, as the dump
// shows it on the default 375 x 667 screen.
#include <gtest/gtest.h>

#include <cmath>

#include "HostProcess.h"
#include "TempDir.h"

namespace {

using lj::test::findInDump;
using lj::test::Json;

// Runs the host headless with one launcher activation per test and checks the window and view
// geometry in the dump that follows. A table row supplies both the inputs (system version, idiom,
// orientation, how the orientation is given) and the expected geometry. The row test turns the
// inputs into options and a script, then compares bounds, centre, transform and frame with the
// row. Two further tests leave the table aside and vary the screen instead. Bounds and centre are
// stated before the turn, and the frame is worked out from them.
struct Placement {
  std::string version;
  std::string idiom;
  long orientation;
  bool hostClasses;
  bool orientationByLine;  // set with an `orientation` line instead of the option
  // Expected: the view's bounds size, its centre and its rotation.
  double width, height, centerX, centerY, angle;
};

// GoogleTest finds this overload through the namespace of `Placement` and prints the row with it
// when a test fails. The two flags appear only when they differ from the usual case.
std::ostream& operator<<(std::ostream& out, const Placement& p) {
  return out << "version " << p.version << ", idiom " << p.idiom << ", orientation " << p.orientation
             << (p.hostClasses ? "" : ", no host classes") << (p.orientationByLine ? ", by line" : "");
}

// A landscape row turns by plus or minus this angle, and the row test compares against it to
// decide whether the view's sides swap.
constexpr double kHalfPi = M_PI / 2;

// Portrait: the window's bounds. Landscape exchanged: the view is 667 x 375 about the window's centre.
// Landscape not exchanged: 375 x 667 about the centre with its coordinates transposed.
const Placement kPlacements[] = {
    {"10.3", "phone", 3, true, false, 667, 375, 187.5, 333.5, kHalfPi},
    {"10.3.1", "phone", 3, true, false, 667, 375, 187.5, 333.5, kHalfPi},
    {"10.3", "tablet", 3, true, false, 375, 667, 333.5, 187.5, kHalfPi},
    {"10.3", "none", 3, true, false, 667, 375, 187.5, 333.5, kHalfPi},
    {"10.3", "phone", 4, true, false, 667, 375, 187.5, 333.5, -kHalfPi},
    {"10.3", "tablet", 4, true, false, 375, 667, 333.5, 187.5, -kHalfPi},
    {"8.4", "tablet", 4, true, false, 667, 375, 187.5, 333.5, -kHalfPi},
    {"8.4", "phone", 3, true, false, 667, 375, 187.5, 333.5, kHalfPi},
    {"11.0", "phone", 3, true, false, 375, 667, 333.5, 187.5, kHalfPi},
    {"11.0", "tablet", 4, true, false, 375, 667, 333.5, 187.5, -kHalfPi},
    {"11.0", "none", 4, true, false, 375, 667, 333.5, 187.5, -kHalfPi},
    {"8.4", "phone", 2, true, false, 375, 667, 187.5, 333.5, M_PI},
    {"10.3", "tablet", 2, true, false, 375, 667, 187.5, 333.5, M_PI},
    {"11.0", "phone", 2, true, false, 375, 667, 187.5, 333.5, M_PI},
    {"10.3", "phone", 1, true, false, 375, 667, 187.5, 333.5, 0},
    {"10.3", "phone", 0, true, false, 375, 667, 187.5, 333.5, 0},
    {"10.3", "phone", 5, true, false, 375, 667, 187.5, 333.5, 0},
    {"11.0", "phone", 0, true, false, 375, 667, 187.5, 333.5, 0},
    {"11.0", "phone", 5, true, false, 375, 667, 187.5, 333.5, 0},
    // Without the host classes the orientation reads as 0: portrait, whatever the host's orientation is.
    {"10.3", "phone", 3, false, false, 375, 667, 187.5, 333.5, 0},
    {"11.0", "phone", 4, false, false, 375, 667, 187.5, 333.5, 0},
    // The orientation set by a script line reaches the next activation, on either path of the host classes.
    {"10.3", "phone", 3, true, true, 667, 375, 187.5, 333.5, kHalfPi},
    {"12.4", "phone", 4, true, true, 375, 667, 333.5, 187.5, -kHalfPi},
    {"12.4", "phone", 0, true, true, 375, 667, 187.5, 333.5, 0},
};

class PlacementTest : public ::testing::Test {
 protected:
  lj::test::TempDir dir;
};

// The parameter sits in a class of its own so that the two screen tests can use the plain fixture;
// a test on this one has to be instantiated with rows.
class PlacementRowTest : public PlacementTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementRowTest, ViewPlacedAndTurned) {
  const Placement& p = GetParam();
  std::vector<std::string> args = {
      "--prefs", dir.file("prefs.plist"), "--system-version", p.version, "--idiom", p.idiom};
  std::string script = "activate\ndump\n";
  if (p.orientationByLine) {
    // The orientation line goes before `activate`, because the single activation in the script has
    // to see it already set. No `--orientation` option is passed then, so the line alone accounts
    // for the result.
    script = "orientation " + std::to_string(p.orientation) + "\n" + script;
  } else {
    args.insert(args.end(), {"--orientation", std::to_string(p.orientation)});
  }
  if (!p.hostClasses) args.push_back("--no-host-classes");
  auto out = lj::test::runScript(script, args, dir.path());
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  // Exactly one dump is required before it is indexed; a fatal check stops the test here instead
  // of reading past the end.
  ASSERT_EQ(out.dumps().size(), 1u);
  const Json dump = out.dumps()[0];

  ASSERT_EQ(dump["windows"].size(), 1u);
  const Json& window = dump["windows"][0];
  EXPECT_EQ(window["level"], 60001000.0);
  // The same portrait bounds are expected for every row: the orientation turns the view inside the
  // window, never the window's own bounds.
  EXPECT_EQ(window["bounds"], (Json{0.0, 0.0, 375.0, 667.0}));
  const Json* view = findInDump(dump, "class", "LJView");
  ASSERT_NE(view, nullptr);

  const Json& bounds = (*view)["bounds"];
  EXPECT_DOUBLE_EQ(bounds[2].get<double>(), p.width);
  EXPECT_DOUBLE_EQ(bounds[3].get<double>(), p.height);
  EXPECT_DOUBLE_EQ((*view)["center"][0].get<double>(), p.centerX);
  EXPECT_DOUBLE_EQ((*view)["center"][1].get<double>(), p.centerY);

  const Json& t = (*view)["transform"];
  // The six numbers are an affine matrix in the order a, b, c, d, tx, ty. The last two stay 0
  // because the position is carried by the centre. A quarter turn gives 0, 1, -1, 0, but the
  // computed cosine is about 6e-17 rather than 0, hence a tolerance and not equality.
  const double expected[6] = {
      std::cos(p.angle), std::sin(p.angle), -std::sin(p.angle), std::cos(p.angle), 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(t[i].get<double>(), expected[i], 1e-12) << "transform " << i;

  // The frame is the box around the turned view.
  const bool quarter = std::fabs(std::fabs(p.angle) - kHalfPi) < 1e-9;
  // A quarter turn swaps the sides of the enclosing box; no turn or a half turn keeps them. For
  // 10.3, phone, orientation 3, the 667 x 375 view about (187.5, 333.5) has a 375 x 667 box with
  // its origin at 187.5 - 375 / 2 = 0 and 333.5 - 667 / 2 = 0. For the tablet, the 375 x 667 view
  // about (333.5, 187.5) has a 667 x 375 box, also from the origin.
  const double boxW = quarter ? p.height : p.width, boxH = quarter ? p.width : p.height;
  const Json& frame = (*view)["frame"];
  EXPECT_NEAR(frame[0].get<double>(), p.centerX - boxW / 2, 1e-9);
  EXPECT_NEAR(frame[1].get<double>(), p.centerY - boxH / 2, 1e-9);
  EXPECT_NEAR(frame[2].get<double>(), boxW, 1e-9);
  EXPECT_NEAR(frame[3].get<double>(), boxH, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rows, PlacementRowTest, ::testing::ValuesIn(kPlacements));

// With no screen to measure, activation still has to succeed: one window that is not hidden and a
// view inside it, both with an all-zero frame.
TEST_F(PlacementTest, WithoutScreenWindowAndViewAreEmpty) {
  lj::test::TempDir dir;
  auto out = lj::test::runScript("activate\ndump\n", {"--screen", "none", "--prefs", dir.file("prefs.plist")},
                                 dir.path());
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  const Json dump = out.dumps().at(0);
  ASSERT_EQ(dump["windows"].size(), 1u);
  EXPECT_EQ(dump["windows"][0]["frame"], (Json{0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(dump["windows"][0]["hidden"], false);
  const Json* view = findInDump(dump, "class", "LJView");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ((*view)["frame"], (Json{0.0, 0.0, 0.0, 0.0}));
}

TEST_F(PlacementTest, OtherScreenScreenOptionSetsTheWindow) {
  lj::test::TempDir dir;
  auto out = lj::test::runScript("activate\ndump\n",
                                 {"--screen", "320x568", "--prefs", dir.file("prefs.plist")}, dir.path());
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  EXPECT_EQ(out.dumps().at(0)["windows"][0]["frame"], (Json{0.0, 0.0, 320.0, 568.0}));
}

}  // namespace
