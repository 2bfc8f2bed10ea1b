// How the screen lies in the window for each interface orientation: the launcher reads upright, the pointer
// lands where the picture shows, the status-bar strip is on top as the user holds the device, and the window
// shrinks to fit a small display.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/toolkit/View.h"
#include "render/Renderer.h"
#include "window/WindowGeometry.h"

namespace {

using host::WindowGeometry;

constexpr ljp::Size kScreen{375, 667};

// The turn the controller gives the launcher view in each orientation.
double launcherTurn(long orientation) {
  switch (orientation) {
    case 2:
      return M_PI;
    case 3:
      return M_PI_2;
    case 4:
      return -M_PI_2;
    default:
      return 0;
  }
}

class WindowGeometryTest : public ::testing::TestWithParam<long> {};

TEST_P(WindowGeometryTest, TheTurnedLauncherReadsUprightInTheShownPicture) {
  const long orientation = GetParam();
  const WindowGeometry geometry(kScreen, orientation);
  const ljp::Size shown = geometry.shownSize();
  // The launcher view as the controller places it: the screen's size turned, centred, then rotated.
  const bool quarter = orientation == 3 || orientation == 4;
  auto view = std::make_shared<ljp::View>(ljp::makeRect(0, 0, quarter ? kScreen.height : kScreen.width,
                                                        quarter ? kScreen.width : kScreen.height));
  view->setCenter({kScreen.width / 2, kScreen.height / 2});
  view->setTransform(ljp::AffineTransform::rotation(launcherTurn(orientation)));

  EXPECT_EQ(shown.width, view->bounds().width());
  EXPECT_EQ(shown.height, view->bounds().height());
  // Every corner of the launcher lands on the same corner of the shown picture.
  for (ljp::Point corner : {ljp::Point{0, 0}, ljp::Point{shown.width, 0}, ljp::Point{0, shown.height}}) {
    const ljp::Point onShown = geometry.shownPointFromScreen(view->pointToSuperview(corner));
    EXPECT_NEAR(onShown.x, corner.x, 1e-9) << corner.x << "," << corner.y;
    EXPECT_NEAR(onShown.y, corner.y, 1e-9) << corner.x << "," << corner.y;
  }
}

TEST(WindowGeometryFit, KeepsTheAspectCentred) {
  struct Case {
    ljp::Size content, within;
    ljp::Rect expected;
  };
  for (const Case& c : {Case{{375, 667}, {1280, 720}, ljp::makeRect(437.6012, 0, 404.7976, 720)},
                        Case{{100, 50}, {100, 200}, ljp::makeRect(0, 75, 100, 50)},
                        Case{{10, 10}, {10, 10}, ljp::makeRect(0, 0, 10, 10)},
                        Case{{0, 10}, {30, 40}, ljp::makeRect(0, 0, 30, 40)}}) {
    const ljp::Rect r = host::fitCentred(c.content, c.within);
    EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-3);
    EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-3);
    EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-3);
    EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-3);
  }
}

TEST_P(WindowGeometryTest, PointerAndPictureAgree) {
  const WindowGeometry geometry(kScreen, GetParam());
  const ljp::Size shown = geometry.shownSize();
  for (ljp::Point p : {ljp::Point{0, 0}, ljp::Point{12.5, 600}, ljp::Point{374, 3}}) {
    const ljp::Point back = geometry.screenPointFromShown(geometry.shownPointFromScreen(p));
    EXPECT_EQ(back, p);
    // A window twice the shown size: the pointer at the shown point's pixel is on that screen point.
    const ljp::Point s = geometry.shownPointFromScreen(p);
    EXPECT_EQ(geometry.screenPointFromWindow({s.x * 2, s.y * 2}, {shown.width * 2, shown.height * 2}), p);
    // A window a tiling window manager made wider (or taller) than the picture: the picture lies centred at
    // the scale that fits, and the pointer finds the same point there.
    const ljp::Size wide{shown.width * 2 + 300, shown.height * 2};
    EXPECT_EQ(geometry.screenPointFromWindow({s.x * 2 + 150, s.y * 2}, wide), p);
    const ljp::Size tall{shown.width, shown.height + 80};
    EXPECT_EQ(geometry.screenPointFromWindow({s.x, s.y + 40}, tall), p);
  }

  // The painted picture puts each screen pixel where the pointer finds it.
  const int w = 375, h = 667;
  cairo_matrix_t m = geometry.pictureToShown(w, h);
  for (ljp::Point p : {ljp::Point{0.5, 0.5}, ljp::Point{100.5, 600.5}, ljp::Point{374.5, 3.5}}) {
    double x = p.x, y = p.y;
    cairo_matrix_transform_point(&m, &x, &y);
    const ljp::Point expected = geometry.shownPointFromScreen(p);
    EXPECT_NEAR(x, expected.x, 1e-9);
    EXPECT_NEAR(y, expected.y, 1e-9);
  }
}

TEST_P(WindowGeometryTest, TheStatusBarIsTheTopStripAsShown) {
  const WindowGeometry geometry(kScreen, GetParam());
  const ljp::Size shown = geometry.shownSize();
  auto onScreen = [&](double x, double y) { return geometry.screenPointFromShown({x, y}); };
  EXPECT_TRUE(geometry.isInStatusBar(onScreen(shown.width / 2, 0)));
  EXPECT_TRUE(geometry.isInStatusBar(onScreen(1, 19.5)));
  EXPECT_FALSE(geometry.isInStatusBar(onScreen(shown.width / 2, 20)));
  EXPECT_FALSE(geometry.isInStatusBar(onScreen(shown.width / 2, shown.height - 5)));
}

INSTANTIATE_TEST_SUITE_P(Orientations, WindowGeometryTest, ::testing::Values(1L, 2L, 3L, 4L));

TEST(WindowGeometryFitTest, ShrinksTheScaleOnlyWhenTheDisplayIsTooSmall) {
  struct Case {
    long orientation;
    double requested;
    ljp::Size available;
    double expected;
  };
  for (const Case& c : {
           Case{1, 2, {1920, 1400}, 2},             // fits
           Case{1, 3, {1920, 1400}, 1400 / 667.0},  // too tall at 3
           Case{3, 2, {1280, 1000}, 1280 / 667.0},  // turned: too wide
           Case{1, 2, {0, 0}, 2},                   // the display does not say
       }) {
    const WindowGeometry geometry(kScreen, c.orientation);
    EXPECT_DOUBLE_EQ(geometry.fittedScale(c.requested, c.available), c.expected) << c.orientation;
  }
  // An orientation the host does not know shows the screen upright.
  EXPECT_EQ(WindowGeometry(kScreen, 0).orientation(), 1);
  EXPECT_EQ(WindowGeometry(kScreen, 7).shownSize().width, kScreen.width);
}

}  // namespace

// A turned window keeps its centre where it can and is moved, frame and all, as little as it takes to lie
// whole on the display's usable area (which need not start at 0, 0).
TEST(WindowOnDisplayTest, ATurnedWindowStaysWholeOnTheDisplay) {
  const ljp::Rect area = ljp::makeRect(0, 30, 1920, 1050);
  const host::FrameInsets none{}, framed{28, 2, 2, 2};
  const struct {
    ljp::Point centre;
    ljp::Size size;
    host::FrameInsets frame;
    ljp::Point origin;
  } cases[] = {
      {{960, 555}, {750, 1050}, none, {585, 30}},       // fits where it is: turned about its centre
      {{1337, 555}, {1334, 750}, none, {586, 180}},     // off the right edge before: moved left
      {{100, 100}, {400, 300}, none, {0, 30}},          // past the top left: moved down and right
      {{1900, 1070}, {400, 300}, framed, {1518, 778}},  // the frame's edges stay on too
      {{960, 555}, {2000, 1200}, framed, {2, 58}},      // larger than the display: keeps the top left
  };
  for (const auto& c : cases) {
    const ljp::Point origin = host::windowOriginWithin(area, c.centre, c.size, c.frame);
    EXPECT_EQ(origin.x, c.origin.x) << c.centre.x << "," << c.centre.y;
    EXPECT_EQ(origin.y, c.origin.y) << c.centre.x << "," << c.centre.y;
  }
}
