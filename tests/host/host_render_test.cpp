// The renderer draws the toolkit's windows as the screen shows them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "TempDir.h"
#include "platform/base/MainQueue.h"
#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/Label.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "render/Renderer.h"

namespace {

using ljp::Color;
using ljp::makeRect;

// Channels are bytes from 0 to 255 held as ints. The toolkit's Color is written in fractions from
// 0 to 1, so an opaque red view made with {1, 0, 0, 1} is expected as {255, 0, 0, 255}.
struct Rgba {
  int r, g, b, a;
};

// Lives in the same namespace as Rgba so that the streamed failure messages find it by
// argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Rgba& p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// The pixel that covers the point (x, y) of the screen.
Rgba pixelAt(const ljp::Image& image, double x, double y) {
  // The casts cut towards zero: at two pixels a point, 39.5 is column 79, the last one of a view
  // that ends at 40, and 40.5 is column 81, just past it. Nothing checks the bounds, so the point
  // must lie inside the image.
  int px = static_cast<int>(x * image.scale()), py = static_cast<int>(y * image.scale());
  // Pixels lie row by row, four bytes each, with no padding between rows. The row is widened to
  // size_t before the multiplication so the offset is not computed in int.
  const std::uint8_t* p = image.rgba().data() + (static_cast<std::size_t>(py) * image.pixelWidth() + px) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The tolerance applies to each channel by itself, not to their sum. Half of 255 may come out as
// 127 or 128, and both match an expected 128.
bool near(const Rgba& p, const Rgba& q, int tolerance = 3) {
  return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
         std::abs(p.b - q.b) <= tolerance && std::abs(p.a - q.a) <= tolerance;
}

// Plain mean of the three colour channels, with alpha left out. Pure red, green or blue therefore
// counts as 85, which is dark to inkIn.
double brightness(const Rgba& p) {
  return (p.r + p.g + p.b) / 3.0;
}

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

class RenderTest : public ::testing::Test {
 public:
  // 100 by 80 points makes a picture of 200 by 160 pixels. A new window starts hidden, so without
  // setHidden(false) none of the views added to it would be drawn.
  void SetUp() override {
    ljp::Screen::configureMainScreen(ljp::Size{100, 80});
    window_ = ljp::Window::create(makeRect(0, 0, 100, 80));
    window_->setHidden(false);
  }

  // The frame is in the parent's coordinates, and a view added later is drawn over its earlier
  // siblings. The view is returned so that a scene can nest others in it or change it.
  std::shared_ptr<ljp::View> addView(const std::shared_ptr<ljp::View>& parent, ljp::Rect frame, Color color) {
    auto view = ljp::View::create(frame);
    view->setBackgroundColor(color);
    parent->addSubview(view);
    return view;
  }

  // Uses EXPECT because the ASSERT macros return without a value and so do not compile in a
  // function that returns one. A test that must stop on a missing image asserts on the result
  // again.
  std::shared_ptr<const ljp::Image> render() {
    auto image = host::renderScreen();
    EXPECT_TRUE(image);
    return image;
  }

  // A black label on a white view that fills the window.
  std::shared_ptr<ljp::Label> addLabel(ljp::Rect frame, std::u16string text) {
    // The white view has to go in before the label, or it would cover the text. inkIn relies on
    // this white ground to tell text from background.
    addView(window_, makeRect(0, 0, 100, 80), Color::white());
    auto label = ljp::Label::create(frame);
    label->setText(std::move(text));
    label->setTextColor(Color::black());
    window_->addSubview(label);
    return label;
  }

  std::shared_ptr<ljp::Window> window_;
  // Further windows a scene makes, held for the length of the test.
  std::vector<std::shared_ptr<ljp::Window>> otherWindows_;
};

// One scene and what three of its points must show.
struct SceneCase {
  const char* name;
  // Receives the fixture as an argument because the scenes are free lambdas in a table; that is
  // also why the fixture's helpers and fields are public.
  std::function<void(RenderTest&, const std::shared_ptr<ljp::Window>&)> build;
  struct Probe {
    // In points of the screen, not pixels and not coordinates of some view.
    double x, y;
    Rgba expected;
  };
  std::vector<Probe> probes;
};

// GoogleTest finds this by argument-dependent lookup and prints the scene's name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const SceneCase& scene, std::ostream* os) {
  *os << scene.name;
}

class RenderSceneTest : public RenderTest, public ::testing::WithParamInterface<SceneCase> {};

// The tree is built first and rendered once, then each probe is compared. A wrong probe does not
// stop the loop, so one run reports all the points of a scene that differ.
TEST_P(RenderSceneTest, PixelsShowTheViewTree) {
  const SceneCase& scene = GetParam();
  scene.build(*this, window_);
  auto image = render();
  ASSERT_TRUE(image);
  for (const auto& probe : scene.probes) {
    Rgba got = pixelAt(*image, probe.x, probe.y);
    EXPECT_TRUE(near(got, probe.expected)) << scene.name << " at (" << probe.x << ", " << probe.y << "): got "
                                           << got << ", expected " << probe.expected;
  }
}

const SceneCase kScenes[] = {
    {"a coloured view fills its frame",
     [](RenderTest& t, const std::shared_ptr<ljp::Window>& w) {
       // Black goes in first so that the uncovered parts have a known colour instead of the home
       // screen's picture. The red view spans 10 to 40 across and 10 to 30 down; the probes lie
       // half a point inside and outside those edges.
       t.addView(w, makeRect(0, 0, 100, 80), Color::black());
       t.addView(w, makeRect(10, 10, 30, 20), {1, 0, 0, 1});
     },
     {{10.5, 10.5, kRed}, {39.5, 29.5, kRed}, {40.5, 20, kBlack}, {20, 30.5, kBlack}}},
    {"a hidden view and a hidden window draw nothing",
     [](RenderTest& t, const std::shared_ptr<ljp::Window>& w) {
       t.addView(w, makeRect(0, 0, 100, 80), Color::black());
       // The green child is not hidden itself. Its point (15, 15) must still be black, which shows
       // that hiding a view takes its subviews with it.
       auto hidden = t.addView(w, makeRect(10, 10, 30, 20), {1, 0, 0, 1});
       t.addView(hidden, makeRect(0, 0, 10, 10), {0, 1, 0, 1});
       hidden->setHidden(true);
       // Never given setHidden(false), so it stays as created. Were it drawn, (75, 40) would be
       // blue.
       auto other = ljp::Window::create(makeRect(50, 0, 50, 80));
       other->setBackgroundColor(Color{0, 0, 1, 1});
       t.otherWindows_.push_back(other);
     },
     {{15, 15, kBlack}, {25, 25, kBlack}, {75, 40, kBlack}}},
    {"subviews in order, nested frames add up",
     [](RenderTest& t, const std::shared_ptr<ljp::Window>& w) {
       t.addView(w, makeRect(0, 0, 100, 80), Color::black());
       // With the parent at (20, 20), green covers 30 to 40 and blue 35 to 45 on both axes. (37,
       // 37) lies in both, and blue wins because it was added later.
       auto parent = t.addView(w, makeRect(20, 20, 40, 40), {1, 0, 0, 1});
       t.addView(parent, makeRect(10, 10, 10, 10), {0, 1, 0, 1});
       t.addView(parent, makeRect(15, 15, 10, 10), {0, 0, 1, 1});
     },
     {{21, 21, kRed}, {31, 31, kGreen}, {37, 37, kBlue}, {50, 50, kRed}}},
    {"a rotated view turns about its centre",
     [](RenderTest& t, const std::shared_ptr<ljp::Window>& w) {
       t.addView(w, makeRect(0, 0, 100, 80), Color::black());
       // The bar spans 20 to 80 across and 37 to 43 down, centred on (50, 40). A quarter turn
       // about that centre makes it 47 to 53 across and 10 to 70 down, so (50, 15) turns red and
       // (25, 40) is uncovered.
       auto bar = t.addView(w, makeRect(20, 37, 60, 6), {1, 0, 0, 1});
       bar->setTransform(ljp::AffineTransform::rotation(M_PI / 2));
     },
     {{50, 40, kRed}, {50, 15, kRed}, {25, 40, kBlack}}},
    {"the window with the higher level covers the other",
     [](RenderTest& t, const std::shared_ptr<ljp::Window>& w) {
       // The other window is created and shown second, so what is tested is the level and not the
       // order of creation. This window has no colour on its right half, and the lower one shows
       // through there.
       w->setWindowLevel(ljp::kWindowLevelStatusBar);
       t.addView(w, makeRect(0, 0, 50, 80), {1, 0, 0, 1});
       auto lower = ljp::Window::create(makeRect(0, 0, 100, 80));
       lower->setHidden(false);
       lower->setBackgroundColor(Color{0, 0, 1, 1});
       t.otherWindows_.push_back(lower);
     },
     {{25, 40, kRed}, {75, 40, kBlue}}},
    {"alpha blends the view and what it holds over what lies beneath",
     [](RenderTest& t, const std::shared_ptr<ljp::Window>& w) {
       t.addView(w, makeRect(0, 0, 100, 80), Color::black());
       // The view and its child must be put together first and faded as one: blue hides white, and
       // half of it over black gives (0, 0, 128). Fading each on its own would let white through
       // and give about (64, 64, 191) at (10, 40).
       auto half = t.addView(w, makeRect(0, 0, 50, 80), Color::white());
       t.addView(half, makeRect(0, 0, 25, 80), {0, 0, 1, 1});
       half->setAlpha(0.5);
       t.addView(w, makeRect(50, 0, 50, 80), Color::white().withAlphaComponent(0.5));
     },
     {{40, 40, {128, 128, 128, 255}}, {10, 40, {0, 0, 128, 255}}, {75, 40, {128, 128, 128, 255}}}},
    {"rounded corners, the border, and clipping to the rounded bounds",
     [](RenderTest& t, const std::shared_ptr<ljp::Window>& w) {
       t.addView(w, makeRect(0, 0, 100, 80), Color::black());
       // The corner's arc is centred on (25, 25) with radius 15. (11, 11) is about 19.8 away from
       // it, so it falls outside and stays black, while (30, 11) and (49, 30) lie within the 4
       // point border.
       auto round = t.addView(w, makeRect(10, 10, 40, 40), Color::white());
       round->layer().cornerRadius = 15;
       round->layer().borderWidth = 4;
       round->layer().borderColor = Color{1, 0, 0, 1};
       // Both blue views hold a green child that sticks out by 10 points to the right and below.
       // Clipped, the child is cut off and (85, 35) stays black; unclipped, it shows at (85, 75).
       auto clip = t.addView(w, makeRect(60, 10, 20, 20), {0, 0, 1, 1});
       clip->setClipsToBounds(true);
       t.addView(clip, makeRect(10, 10, 20, 20), {0, 1, 0, 1});
       auto open = t.addView(w, makeRect(60, 50, 20, 20), {0, 0, 1, 1});
       t.addView(open, makeRect(10, 10, 20, 20), {0, 1, 0, 1});
     },
     {{11, 11, kBlack},
      {30, 30, kWhite},
      {30, 11, kRed},
      {49, 30, kRed},
      {75, 25, kGreen},
      {85, 35, kBlack},
      {85, 75, kGreen}}},
    {"views with degenerate geometry are left out and the rest still draws",
     [](RenderTest& t, const std::shared_ptr<ljp::Window>& w) {
       t.addView(w, makeRect(0, 0, 100, 80), Color::black());
       auto flat = t.addView(w, makeRect(0, 0, 50, 80), {1, 0, 0, 1});
       // An all-zero matrix flattens the view to a point and has no inverse. A cairo context given
       // such a matrix enters an error state and draws nothing afterwards, so the view has to be
       // left out before its matrix is applied.
       flat->setTransform(ljp::AffineTransform{0, 0, 0, 0, 0, 0});
       auto lost = t.addView(w, makeRect(0, 0, 50, 80), {1, 0, 0, 1});
       lost->setCenter({NAN, 10});
       // Scales that overflow only when multiplied together.
       auto huge = ljp::View::create(makeRect(0, 0, 50, 80));
       // 1e200 is finite, but 1e200 times 1e200 passes the largest double, about 1.8e308, and
       // becomes infinity. Checking each view's own transform is therefore not enough; the product
       // has to be checked. This view has no colour, so only its child could paint.
       huge->setTransform({1e200, 0, 0, 1e200, 0, 0});
       w->addSubview(huge);
       t.addView(huge, makeRect(0, 0, 10, 10), {1, 0, 0, 1})->setTransform({1e200, 0, 0, 1e200, 0, 0});
       // Added last on purpose: green here shows that drawing went on after the three broken
       // views.
       t.addView(w, makeRect(50, 0, 50, 80), {0, 1, 0, 1});
     },
     {{25, 40, kBlack}, {75, 40, kGreen}}},
    {"an image fills its view, scaled, with its alpha not premultiplied",
     [](RenderTest& t, const std::shared_ptr<ljp::Window>& w) {
       t.addView(w, makeRect(0, 0, 100, 80), Color::black());
       // Red, green / blue, white at half alpha.
       std::vector<std::uint8_t> rgba{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
       auto image = std::make_shared<const ljp::Image>(2, 2, std::move(rgba));
       auto view = ljp::ImageView::create(image);
       // Each of the four pixels is stretched over 20 by 20 points. The probes sit in the outer
       // corners, away from the middle where smoothing may mix neighbours. White at alpha 128 over
       // black gives 128.
       view->setFrame(makeRect(10, 10, 40, 40));
       w->addSubview(view);
     },
     {{10.5, 10.5, kRed}, {49.5, 10.5, kGreen}, {10.5, 49.5, kBlue}, {49.5, 49.5, {128, 128, 128, 255}}}},
};

// Each element runs as a test of its own with a new fixture, so no scene sees the views of
// another.
INSTANTIATE_TEST_SUITE_P(Scenes, RenderSceneTest, ::testing::ValuesIn(kScenes));

TEST_F(RenderTest, ScreenImageHasTheScreensSizeAtTwicePixelsAndShowsTheHomeScreen) {
  auto image = render();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), host::kRenderScale);
  EXPECT_EQ(image->pixelWidth(), 200);
  EXPECT_EQ(image->pixelHeight(), 160);
  EXPECT_EQ(image->size(), (ljp::Size{100, 80}));
  // The home screen is opaque and not one flat colour.
  Rgba top = pixelAt(*image, 1, 1), bottom = pixelAt(*image, 99, 79);
  // The window holds no view and has no colour, so both pixels come from what is drawn beneath it.
  EXPECT_EQ(top.a, 255);
  EXPECT_EQ(bottom.a, 255);
  // near fails as soon as one channel differs by more than 20, so a change in a single channel is
  // enough here.
  EXPECT_FALSE(near(top, bottom, 20));
}

TEST_F(RenderTest, NoMainScreenOrAnUndrawableOneGivesNoImageAndAnError) {
  lj::test::TempDir dir;
  const std::filesystem::path file = dir.file("never.png");
  std::string error;
  // At two pixels a point this asks for 200000 pixels across, while a cairo image surface holds at
  // most 32767.
  ljp::Screen::configureMainScreen(ljp::Size{100000, 80});
  EXPECT_FALSE(host::renderPng(file.string(), &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;

  // Takes the main screen away; SetUp configures it again for the next test. The error string is
  // not cleared in between, so the last message check needs the second call to write its own text.
  ljp::Screen::configureMainScreen(std::nullopt);
  EXPECT_FALSE(host::renderScreen());
  EXPECT_FALSE(host::renderPng(file.string(), &error));
  EXPECT_NE(error.find("no main screen"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(RenderTest, AlphaAnimationDrawsThePresentationAlpha) {
  addView(window_, makeRect(0, 0, 100, 80), Color::black());
  auto fading = addView(window_, makeRect(0, 0, 100, 80), Color::white());
  // Set outside the animation, so it applies at once and is the value the fade starts from.
  fading->setAlpha(0);
  ljp::View::animateWithDuration(1.0, [&] { fading->setAlpha(1); });
  // Time moves only by these calls: first to a quarter of the second, then by a whole second to
  // 1.25, past the end.
  ljp::MainQueue::main().advance(ljp::kNanosecondsPerSecond / 4);
  double quarter = brightness(pixelAt(*render(), 50, 40));
  ljp::MainQueue::main().advance(ljp::kNanosecondsPerSecond);
  double done = brightness(pixelAt(*render(), 50, 40));
  // The bounds are wide because the timing curve is not assumed; a linear one would give about 64.
  // Drawing the alpha the view was set to, instead of the animated one, would already give 255.
  EXPECT_GT(quarter, 5);
  EXPECT_LT(quarter, 250);
  EXPECT_NEAR(done, 255, 1);
}

TEST_F(RenderTest, RasterisedViewFollowsEveryChange) {
  addView(window_, makeRect(0, 0, 100, 80), Color::black());
  auto raster = addView(window_, makeRect(10, 10, 80, 60), {1, 0, 0, 1});
  // Asks for the layer's picture to be kept between frames. Each change below must make that
  // picture be drawn anew, whether it happens in a subview, in an image or in the view itself.
  raster->layer().shouldRasterize = true;
  auto child = addView(raster, makeRect(10, 10, 20, 20), {0, 1, 0, 1});
  auto label = ljp::Label::create(makeRect(40, 10, 40, 40));
  label->setTextColor(Color::white());
  raster->addSubview(label);
  auto imageView = ljp::ImageView::create(nullptr);
  imageView->setFrame(makeRect(0, 40, 20, 20));
  raster->addSubview(imageView);
  auto onePixel = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Both images set below have the same size and differ only in their bytes, so the size cannot
    // tell that one replaced the other.
    return std::make_shared<const ljp::Image>(1, 1, std::vector<std::uint8_t>{r, g, b, 255});
  };

  struct Step {
    const char* change;
    std::function<void()> apply;
    double x, y;
    Rgba expected;
  };
  // The steps build on each other, so their order matters. The child's new centre (60, 45) is (70,
  // 55) on the screen, which uncovers red at (25, 25) and covers (65, 50) until the child hides.
  // Moving the view to centre (45, 40) shifts it from 10..90 to 5..85 and frees (88, 40).
  const Step steps[] = {
      {"first picture", [] {}, 25, 25, kGreen},
      {"the same again", [] {}, 25, 25, kGreen},
      {"a subview's colour",
       [&] {
         child->setBackgroundColor(Color{0, 0, 1, 1});
       },
       25, 25, kBlue},
      {"a subview moves",
       [&] {
         child->setCenter({60, 45});
       },
       25, 25, kRed},
      {"a subview hides", [&] { child->setHidden(true); }, 65, 50, kRed},
      {"an image is set", [&] { imageView->setImage(onePixel(0, 255, 0)); }, 15, 60, kGreen},
      {"the image is replaced", [&] { imageView->setImage(onePixel(0, 0, 255)); }, 15, 60, kBlue},
      {"the view moves",
       [&] {
         raster->setCenter({45, 40});
       },
       88, 40, kBlack},
      {"the view's alpha", [&] { raster->setAlpha(0.5); }, 45, 20, {128, 0, 0, 255}},
  };
  // Renders after every step, so each change meets a picture already drawn from the state before
  // it.
  for (const auto& step : steps) {
    step.apply();
    Rgba got = pixelAt(*render(), step.x, step.y);
    EXPECT_TRUE(near(got, step.expected)) << step.change << ": got " << got << ", expected " << step.expected;
  }
  // White text, at the view's half alpha, is the only thing here with any green in it.
  auto greenPixels = [&] {
    // Scans the label's place after the view moved 5 points left: 45 to 85 across and 20 to 60
    // down. Solid text has a green of 128 at half alpha, so the limit of 60 also takes in pixels
    // covered about half.
    auto image = render();
    int count = 0;
    for (double x = 45; x < 85; x += 0.5)
      for (double y = 20; y < 60; y += 0.5) count += pixelAt(*image, x, y).g > 60;
    return count;
  };
  EXPECT_EQ(greenPixels(), 0);
  label->setText(u"Text");
  EXPECT_GT(greenPixels(), 10) << "the label's new text shows";
}

// ---------------------------------------------------------------------------------------------------------
// Labels

// The box around the pixels of the label's colour (black on white), in points; empty when none.
struct Ink {
  int count{0};
  // The limits start the wrong way round so that the first dark pixel sets all four. With no pixel
  // found, height() is hugely negative, so tests check count before trusting a comparison of the
  // box.
  double minX{1e9}, minY{1e9}, maxX{-1e9}, maxY{-1e9};
  double height() const { return maxY - minY; }
};

Ink inkIn(const ljp::Image& image, ljp::Rect area) {
  Ink ink;
  for (int py = int(area.minY() * image.scale()); py < int(area.maxY() * image.scale()); ++py)
    for (int px = int(area.minX() * image.scale()); px < int(area.maxX() * image.scale()); ++px) {
      // Turns the pixel back into a point for pixelAt. At two pixels a point this is exact: pixel
      // 21 is 10.5, and 10.5 is pixel 21 again.
      Rgba p = pixelAt(image, px / image.scale(), py / image.scale());
      // The faint rim of smoothed letters is brighter than this and is skipped, so the box may be
      // slightly tighter than the text.
      if (brightness(p) > 128) continue;
      ++ink.count;
      ink.minX = std::min(ink.minX, px / image.scale());
      // One is added to reach the pixel's far edge: pixel 20 alone spans 10 to 10.5 points.
      ink.maxX = std::max(ink.maxX, (px + 1) / image.scale());
      ink.minY = std::min(ink.minY, py / image.scale());
      ink.maxY = std::max(ink.maxY, (py + 1) / image.scale());
    }
  return ink;
}

TEST_F(RenderTest, LabelTextIsDrawnInItsColourInsideTheLabel) {
  auto label = addLabel(makeRect(10, 20, 80, 30), u"Hello");
  Ink ink = inkIn(*render(), makeRect(0, 0, 100, 80));
  EXPECT_GT(ink.count, 20);
  EXPECT_GE(ink.minX, 10);
  EXPECT_LE(ink.maxX, 90);
  EXPECT_GE(ink.minY, 20);
  EXPECT_LE(ink.maxY, 50);
  // Centred vertically.
  EXPECT_NEAR((ink.minY + ink.maxY) / 2, 35, 4);

  label->setTextColor(Color{1, 0, 0, 1});
  auto image = render();
  // Red text on white keeps its red channel high everywhere, and only green and blue fall with
  // coverage. The pixel with the least green is therefore the one most fully covered by a letter.
  Rgba darkest = kWhite;
  for (double x = 10; x < 90; x += 0.5)
    for (double y = 20; y < 50; y += 0.5) {
      Rgba p = pixelAt(*image, x, y);
      if (p.g < darkest.g) darkest = p;
    }
  EXPECT_GT(darkest.r, 200);
  EXPECT_LT(darkest.g, 60);
}

TEST_F(RenderTest, LabelAlignmentPlacesTheText) {
  auto label = addLabel(makeRect(0, 20, 100, 30), u"ab");
  // Indexed by the alignment constant itself, so the entries must stay in the order of those
  // constants' values.
  const double expectedCentre[] = {10, 50, 90};  // roughly, for left, centre and right
  for (int alignment : {ljp::kTextAlignmentLeft, ljp::kTextAlignmentCenter, ljp::kTextAlignmentRight}) {
    label->setTextAlignment(alignment);
    Ink ink = inkIn(*render(), makeRect(0, 0, 100, 80));
    // Without this check an empty picture would pass for left alignment: the middle of 1e9 and
    // -1e9 is 0, which is within 10 of 10.
    ASSERT_GT(ink.count, 0);
    EXPECT_NEAR((ink.minX + ink.maxX) / 2, expectedCentre[alignment], 10) << "alignment " << alignment;
  }
}

TEST_F(RenderTest, LabelShrinkToFitKeepsALongLineInsideTheWidth) {
  const std::u16string text = u"Extraordinarily long application name";
  auto label = addLabel(makeRect(10, 20, 80, 30), text);
  Ink truncated = inkIn(*render(), makeRect(0, 0, 100, 80));
  label->setAdjustsFontSizeToFitWidth(true);
  Ink shrunk = inkIn(*render(), makeRect(0, 0, 100, 80));
  // Empty boxes would satisfy both width checks below, since their minX is 1e9 and their maxX
  // -1e9.
  ASSERT_GT(truncated.count, 0);
  ASSERT_GT(shrunk.count, 0);
  // Both stay inside the label: one by ellipsis, the other by a smaller font.
  for (const Ink& ink : {truncated, shrunk}) {
    EXPECT_GE(ink.minX, 10);
    // The extra half point allows one pixel of smoothing past the label's right edge at 90.
    EXPECT_LE(ink.maxX, 90.5);
  }
  EXPECT_LT(shrunk.height(), truncated.height() * 0.8);
}

TEST_F(RenderTest, LabelNoLineLimitWrapsOntoSeveralLines) {
  auto label = addLabel(makeRect(10, 0, 80, 80), u"one two three four five six");
  Ink oneLine = inkIn(*render(), makeRect(0, 0, 100, 80));
  // Zero means no limit. The first render, made before this call, holds the text to one line.
  label->setNumberOfLines(0);
  Ink wrapped = inkIn(*render(), makeRect(0, 0, 100, 80));
  EXPECT_GT(wrapped.height(), oneLine.height() * 2);
  EXPECT_LE(wrapped.maxX, 90.5);
  // More ink, not just a taller box: words cut off on the single line now appear.
  EXPECT_GT(wrapped.count, oneLine.count);
}

TEST_F(RenderTest, LabelWrappedTextShrinksToKeepWordsWholeAndInsideTheLabel) {
  auto label = addLabel(makeRect(10, 20, 80, 40), u"Supercalifragilisticexpialidocious");
  label->setNumberOfLines(0);
  Ink broken = inkIn(*render(), makeRect(0, 0, 100, 80));
  label->setAdjustsFontSizeToFitWidth(true);
  Ink whole = inkIn(*render(), makeRect(0, 0, 100, 80));
  // Without shrinking the word breaks over lines; shrunk, it is one line inside the label.
  EXPECT_GT(broken.height(), 25);
  // Too low for two lines at a readable size, so the word must have been shrunk until it fits the
  // 80 points unbroken.
  EXPECT_LT(whole.height(), 12);
  EXPECT_GE(whole.minX, 10);
  EXPECT_LE(whole.maxX, 90.5);

  // Shrinking stays on from above, but now the height of 40 points is the limit instead of the
  // width of one word.
  label->setText(u"A name of many words that cannot all fit in the height of this label at full size");
  Ink many = inkIn(*render(), makeRect(0, 0, 100, 80));
  EXPECT_GE(many.minY, 20);
  EXPECT_LE(many.maxY, 60.5);
  EXPECT_GT(many.height(), 25);  // still wrapped over several lines
}

TEST_F(RenderTest, LabelCloseButtonTriangleHasAGlyph) {
  auto label = addLabel(makeRect(10, 10, 45, 45), u"\u25BE");
  // Centred in a label from 10 to 55, the glyph's middle must be near 32.5. The character may come
  // from a fallback font, so its size is not checked.
  label->setTextAlignment(ljp::kTextAlignmentCenter);
  Ink ink = inkIn(*render(), makeRect(10, 10, 45, 45));
  EXPECT_GT(ink.count, 10);
  EXPECT_NEAR((ink.minX + ink.maxX) / 2, 32.5, 3);
}

// ---------------------------------------------------------------------------------------------------------
// Blur

// Black and white stripes, 4 points wide, over the whole screen.
void addStripes(const std::shared_ptr<ljp::View>& parent) {
  // Adds only the white stripes, at 0 to 4, 8 to 12 and so on; the caller must have put black
  // beneath them.
  for (int x = 0; x < 100; x += 8) {
    auto stripe = ljp::View::create(makeRect(x, 0, 4, 80));
    stripe->setBackgroundColor(Color::white());
    parent->addSubview(stripe);
  }
}

// Difference between the brightest and darkest pixel on one row at the area's middle height. One
// row is enough because the stripes run from top to bottom. Sharp stripes give 255 and an even
// grey gives 0.
double contrast(const ljp::Image& image, ljp::Rect area) {
  double lo = 255, hi = 0;
  for (double x = area.minX(); x < area.maxX(); x += 0.5) {
    double b = brightness(pixelAt(image, x, area.midY()));
    lo = std::min(lo, b);
    hi = std::max(hi, b);
  }
  return hi - lo;
}

TEST_F(RenderTest, EffectViewBlursAndTintsWhatLiesBeneath) {
  addView(window_, makeRect(0, 0, 100, 80), Color::black());
  addStripes(window_);
  auto plain = render();
  // Makes sure the stripes are sharp to begin with, so that the low contrast below is the blur's
  // doing.
  EXPECT_GT(contrast(*plain, makeRect(20, 20, 60, 40)), 250);

  auto effect = ljp::EffectView::createWithBlurStyle(ljp::kBlurStyleDark);
  effect->setFrame(makeRect(20, 20, 60, 40));
  window_->addSubview(effect);
  auto dark = render();
  EXPECT_LT(contrast(*dark, makeRect(20, 20, 60, 40)), 40);
  // Outside the effect view nothing changes.
  EXPECT_GT(contrast(*dark, makeRect(0, 70, 100, 10)), 250);
  double darkLevel = brightness(pixelAt(*dark, 50, 40));

  // The dark view has to go first, or the light one would blur a backdrop that is already tinted.
  effect->removeFromSuperview();
  effect = ljp::EffectView::createWithBlurStyle(ljp::kBlurStyleLight);
  effect->setFrame(makeRect(20, 20, 60, 40));
  window_->addSubview(effect);
  double lightLevel = brightness(pixelAt(*render(), 50, 40));
  // Stripes half white average 127; the dark tint lowers that, the light one raises it.
  EXPECT_LT(darkLevel, 100);
  EXPECT_GT(lightLevel, 150);
}

TEST_F(RenderTest, EffectViewInsideAFadingViewSeesWhatLiesOutsideIt) {
  addView(window_, makeRect(0, 0, 100, 80), Color::black());
  addStripes(window_);
  auto overlay = ljp::View::create(makeRect(0, 0, 100, 80));
  // Fading makes the overlay be drawn as a group of its own, which holds nothing but the effect
  // view. The blur must still take its backdrop from the stripes outside that group.
  overlay->setAlpha(0.5);
  window_->addSubview(overlay);
  auto effect = ljp::EffectView::createWithBlurStyle(ljp::kBlurStyleLight);
  effect->setFrame(makeRect(0, 0, 100, 80));
  overlay->addSubview(effect);
  auto image = render();
  // Half of the blurred backdrop over the sharp stripes: no longer black or white, still striped.
  double c = contrast(*image, makeRect(20, 20, 60, 40));
  // A nearly even blur at half alpha halves the difference of the stripes, from 255 to about 128.
  // No effect at all would leave 255, and an overlay drawn at full alpha would leave almost none.
  EXPECT_GT(c, 80);
  EXPECT_LT(c, 170);
  // x = 5 lies on a black stripe, so any brightness here comes from the blurred half laid over it.
  EXPECT_GT(brightness(pixelAt(*image, 5, 40)), 60);
}

TEST_F(RenderTest, GaussianFilterBlursTheViewWithHardEdges) {
  addView(window_, makeRect(0, 0, 100, 80), Color::black());
  auto view = addView(window_, makeRect(10, 10, 80, 60), Color::white());
  addView(view, makeRect(30, 20, 20, 20), Color::black());
  auto filter = ljp::Filter::filterWithType("gaussianBlur");
  filter->setValue("inputRadius", 4.0f);
  filter->setValue("inputHardEdges", true);
  auto sharp = render();
  // The layer holds a shared pointer to a constant array, so filters are changed by putting in a
  // new array. The filter's values are set before that.
  view->layer().filters = std::make_shared<const ljp::FilterArray>(ljp::FilterArray{filter});
  auto blurred = render();

  // The square's edge softens.
  EXPECT_TRUE(near(pixelAt(*sharp, 40.5, 40), kBlack));
  // The black square starts at 40, so this pixel lies just inside its edge, where the blur mixes
  // black and white about evenly.
  double edge = brightness(pixelAt(*blurred, 40.5, 40));
  EXPECT_GT(edge, 60);
  EXPECT_LT(edge, 200);
  // The view's own edges do not fade into what lies outside it, and nothing bleeds out of it.
  EXPECT_TRUE(near(pixelAt(*blurred, 10.25, 10.25), kWhite));
  // 89.75 falls in column 179, the last inside the view, and 9.75 in column 19, the last outside
  // it. Even the outermost pixels must stay pure white, with pure black next to them.
  EXPECT_TRUE(near(pixelAt(*blurred, 89.75, 69.75), kWhite));
  EXPECT_TRUE(near(pixelAt(*blurred, 9.75, 40), kBlack));
}

// ---------------------------------------------------------------------------------------------------------
// Files and the snapshot

TEST_F(RenderTest, PngFileReadsBackAsTheScreen) {
  addView(window_, makeRect(0, 0, 50, 80), {1, 0, 0, 1});
  lj::test::TempDir dir;
  const std::string file = dir.file("render.png");
  std::string error;
  ASSERT_TRUE(host::renderPng(file, &error)) << error;
  // cairo returns a surface even when reading fails, so the status is what tells. The picture is
  // fully in memory by now, and the file can be removed before the checks.
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  std::filesystem::remove(file);
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 200);
  EXPECT_EQ(cairo_image_surface_get_height(png), 160);
  // The stride counts bytes, so it is added before the cast. Row 80 is halfway down the picture.
  auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png) +
                                                     80 * cairo_image_surface_get_stride(png));
  // cairo stores a pixel as a native 32-bit word with alpha on top, then red, green and blue,
  // which makes opaque red 0xffff0000. Column 20 is point 10, inside the red view; column 180 is
  // point 90, outside it.
  EXPECT_EQ(row[20], 0xffff0000u);
  EXPECT_NE(row[180], 0xffff0000u);
  cairo_surface_destroy(png);
}

TEST_F(RenderTest, PngIntoAMissingFolderFailsNamingTheFile) {
  std::string error;
  EXPECT_FALSE(host::renderPng("/nonexistent-folder/picture.png", &error));
  EXPECT_NE(error.find("/nonexistent-folder/picture.png"), std::string::npos) << error;
}

TEST_F(RenderTest, SnapshotProviderGivesTheRenderedScreen) {
  addView(window_, makeRect(0, 0, 50, 80), {0, 0, 1, 1});
  // Has to be taken before the provider is installed, to show what the platform gives by itself.
  auto before = ljp::Screen::snapshot();
  ASSERT_TRUE(before);
  EXPECT_EQ(pixelAt(*before, 10, 10).a, 0);  // the platform's own: transparent

  host::installSnapshotProvider();
  auto snapshot = ljp::Screen::snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->size(), (ljp::Size{100, 80}));
  EXPECT_TRUE(near(pixelAt(*snapshot, 10, 10), kBlue));
  // No view covers this point, so an opaque pixel shows that the snapshot includes the home screen
  // beneath the windows.
  EXPECT_EQ(pixelAt(*snapshot, 75, 10).a, 255);

  ljp::Screen::configureMainScreen(std::nullopt);
  auto none = ljp::Screen::snapshot();
  // Without a main screen the snapshot is an empty image and not null, unlike renderScreen, which
  // gives no image.
  ASSERT_TRUE(none);
  EXPECT_EQ(none->pixelWidth(), 0);
}

TEST_F(RenderTest, LegacyBlurOfTheSnapshotBehindAnOverlay) {
  // What the launcher does with its legacy background: the snapshot in an image view with a blur filter.
  addView(window_, makeRect(0, 0, 100, 80), Color::black());
  addStripes(window_);
  host::installSnapshotProvider();
  auto overlay = ljp::Window::create(makeRect(0, 0, 100, 80));
  // Taken while the overlay is still hidden, so the picture holds the stripes alone and not the
  // overlay itself.
  auto imageView = ljp::ImageView::create(ljp::Screen::snapshot());
  auto filter = ljp::Filter::filterWithType("gaussianBlur");
  filter->setValue("inputRadius", 10.0f);
  filter->setValue("inputHardEdges", true);
  imageView->layer().filters = std::make_shared<const ljp::FilterArray>(ljp::FilterArray{filter});
  imageView->layer().shouldRasterize = true;
  overlay->addSubview(imageView);
  overlay->setWindowLevel(ljp::kWindowLevelStatusBar);
  overlay->setHidden(false);
  // The view takes the image's size in points, 100 by 80, not its 200 by 160 pixels; otherwise
  // only a quarter of the picture would fit the screen.
  EXPECT_EQ(imageView->frame(), makeRect(0, 0, 100, 80));
  // The stripes repeat every 8 points, less than the blur's radius of 10, so they should merge
  // into an almost even grey.
  auto image = render();
  // Away from the screen's edges, where the outermost stripes are repeated outwards.
  EXPECT_LT(contrast(*image, makeRect(25, 40, 50, 1)), 10);
}

}  // namespace
