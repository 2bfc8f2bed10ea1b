// What the renderer keeps between frames (label layouts, the home screen's picture, blurred backdrops) never
// shows a stale picture: after any change, a frame drawn with the caches warm is pixel for pixel the frame
// drawn from nothing.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "home/HomeScreen.h"
#include "platform/services/AppCatalogue.h"
#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/Image.h"
#include "platform/toolkit/Label.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "render/BackdropCache.h"
#include "render/Renderer.h"
#include "render/TextLayoutCache.h"

namespace {

using ljp::Color;
using ljp::makeRect;

// Every pixel of the screen drawn at `scale`, row by row.
std::vector<std::uint8_t> screenPixels(double scale = 2.0) {
  host::SurfacePtr surface = host::renderScreenSurface(scale);
  if (!surface) return {};
  cairo_surface_flush(surface.get());
  const int w = cairo_image_surface_get_width(surface.get()),
            h = cairo_image_surface_get_height(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const std::uint8_t* data = cairo_image_surface_get_data(surface.get());
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < h; ++y) pixels.insert(pixels.end(), data + y * stride, data + y * stride + w * 4);
  return pixels;
}

// A catalogue whose applications and icons a test sets; the home screen reads it at every touch-down.
struct TestCatalogue : ljp::CatalogueBackend {
  std::vector<ljp::CatalogueEntry> apps;
  std::map<std::u16string, std::shared_ptr<const ljp::Image>> icons;
  std::vector<ljp::CatalogueEntry> applications() override { return apps; }
  std::shared_ptr<const ljp::Image> icon(int, const std::u16string& identifier) override {
    auto found = icons.find(identifier);
    return found == icons.end() ? nullptr : found->second;
  }
};

std::shared_ptr<const ljp::Image> solidIcon(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return std::make_shared<const ljp::Image>(16, 16, std::move(rgba));
}

std::vector<ljp::CatalogueEntry> applications(int count, const std::u16string& prefix) {
  std::vector<ljp::CatalogueEntry> entries;
  for (int i = 0; i < count; ++i) {
    const std::u16string n = std::u16string(1, char16_t(u'A' + i % 26)) + prefix;
    entries.push_back({u"org.example." + n + std::u16string(1, char16_t(u'a' + i / 26)), n});
  }
  return entries;
}

class RenderCacheTest : public ::testing::Test {
 public:
  void SetUp() override {
    catalogue_ = std::make_shared<TestCatalogue>();
    catalogue_->apps = applications(40, u"pp");
    catalogue_->icons[catalogue_->apps[0].identifier] = solidIcon(200, 40, 40);
    catalogue_->icons[catalogue_->apps[5].identifier] = solidIcon(40, 200, 40);
    ljp::ApplicationList::sharedApplicationList().setBackend(catalogue_);
    ljp::Screen::configureMainScreen(ljp::Size{120, 200});
    window_ = ljp::Window::create(makeRect(0, 0, 120, 200));
    window_->setHidden(false);
  }
  void TearDown() override {
    host::setHomeScreen(nullptr);
    ljp::ApplicationList::sharedApplicationList().setBackend(nullptr);
  }

  // A home screen of its own showing the catalogue, installed beneath the windows.
  std::shared_ptr<host::HomeScreen> installHome() {
    auto home = std::make_shared<host::HomeScreen>();
    home->refresh();
    host::setHomeScreen(home);
    homes_.push_back(home);
    return home;
  }

  static TestCatalogue& catalogue() { return *catalogue_; }

  std::shared_ptr<ljp::Window> window_;
  std::vector<std::shared_ptr<host::HomeScreen>> homes_;
  static inline std::shared_ptr<TestCatalogue> catalogue_;
};

struct LabelChange {
  const char* name;
  std::function<void(ljp::Label&)> apply;
};

void PrintTo(const LabelChange& change, std::ostream* os) {
  *os << change.name;
}

class LabelChangeTest : public RenderCacheTest, public ::testing::WithParamInterface<LabelChange> {};

// A label drawn once, changed, and drawn again shows what a label made that way from the start shows.
TEST_P(LabelChangeTest, RedrawnLabelMatchesAFreshOne) {
  auto make = [&] {
    auto label = ljp::Label::create(makeRect(5, 5, 110, 60));
    label->setText(u"Calendar");
    label->setTextColor(Color::black());
    label->setBackgroundColor(Color::white());
    label->setFontSize(17);
    return label;
  };
  auto label = make();
  window_->addSubview(label);
  const auto before = screenPixels();
  GetParam().apply(*label);
  const auto warm = screenPixels();
  EXPECT_NE(warm, before) << "the change shows";

  label->removeFromSuperview();
  host::TextLayoutCache::shared().clear();
  auto fresh = make();
  GetParam().apply(*fresh);
  window_->addSubview(fresh);
  EXPECT_EQ(warm, screenPixels());
}

const LabelChange kLabelChanges[] = {
    {"text", [](ljp::Label& l) { l.setText(u"Clock"); }},
    {"text of the same length", [](ljp::Label& l) { l.setText(u"Calendas"); }},
    {"font size", [](ljp::Label& l) { l.setFontSize(12); }},
    {"alignment", [](ljp::Label& l) { l.setTextAlignment(ljp::kTextAlignmentRight); }},
    {"width, which cuts the text off", [](ljp::Label& l) { l.setFrame(makeRect(5, 5, 40, 60)); }},
    {"height, which moves the text down", [](ljp::Label& l) { l.setFrame(makeRect(5, 5, 110, 90)); }},
    {"shrink to fit",
     [](ljp::Label& l) {
       l.setFrame(makeRect(5, 5, 40, 60));
       l.setAdjustsFontSizeToFitWidth(true);
     }},
    {"lines",
     [](ljp::Label& l) {
       l.setText(u"Garden Planner Deluxe");
       l.setNumberOfLines(2);
     }},
    {"colour",
     [](ljp::Label& l) {
       l.setTextColor(Color{0.8, 0.1, 0.1, 1});
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, LabelChangeTest, ::testing::ValuesIn(kLabelChanges));

// A layout shaped for one scale is not reused at another: each scale draws as it does from nothing.
TEST_F(RenderCacheTest, LabelDrawnAtEachScaleAsFromNothing) {
  auto label = ljp::Label::create(makeRect(5, 5, 110, 60));
  label->setText(u"Messages");
  label->setTextColor(Color::black());
  label->setAdjustsFontSizeToFitWidth(true);
  window_->addSubview(label);
  const auto atTwo = screenPixels(2), atThree = screenPixels(3), atOne = screenPixels(1);
  host::TextLayoutCache::shared().clear();
  EXPECT_EQ(atThree, screenPixels(3));
  host::TextLayoutCache::shared().clear();
  EXPECT_EQ(atOne, screenPixels(1));
  EXPECT_EQ(atTwo, screenPixels(2));
}

struct HomeChange {
  const char* name;
  std::function<void(host::HomeScreen&)> apply;
};

void PrintTo(const HomeChange& change, std::ostream* os) {
  *os << change.name;
}

class HomeChangeTest : public RenderCacheTest, public ::testing::WithParamInterface<HomeChange> {};

// The home screen drawn once, changed, and drawn again shows what a home screen in that state shows from
// the start, with a blur-effect view over it whose backdrop must follow it too.
TEST_P(HomeChangeTest, RedrawnHomeMatchesAFreshOne) {
  window_->setHidden(true);
  auto home = installHome();
  const auto before = screenPixels();
  window_->setHidden(false);
  window_->addSubview(ljp::EffectView::createWithBlurStyle(ljp::kBlurStyleDark));
  window_->subviews().back()->setFrame(makeRect(0, 100, 120, 100));
  const auto blurredBefore = screenPixels();

  GetParam().apply(*home);
  const auto blurred = screenPixels();
  window_->setHidden(true);
  const auto plain = screenPixels();
  EXPECT_NE(plain, before) << "the change shows";
  EXPECT_NE(blurred, blurredBefore) << "the change shows through the blur";

  // The same state reached by a home screen of its own, drawn with every cache cold.
  auto fresh = installHome();
  GetParam().apply(*fresh);
  host::BackdropCache::shared().clear();
  EXPECT_EQ(plain, screenPixels());
  window_->setHidden(false);
  EXPECT_EQ(blurred, screenPixels());
}

const HomeChange kHomeChanges[] = {
    {"applications renamed", [](host::HomeScreen& h) { h.setApplications(applications(40, u"qq")); }},
    {"a name changed",
     [](host::HomeScreen& h) {
       auto apps = applications(40, u"pp");
       apps[1].displayName = u"Renamed";
       h.setApplications(apps);
     }},
    {"the first application gone",
     [](host::HomeScreen& h) {
       auto apps = applications(40, u"pp");
       apps.erase(apps.begin());
       h.setApplications(apps);
     }},
    {"page turned",
     [](host::HomeScreen& h) {
       h.touch(ljp::TouchPhase::Began, {100, 60});
       h.touch(ljp::TouchPhase::Moved, {60, 60});
       h.touch(ljp::TouchPhase::Ended, {10, 60});
     }},
    {"pages dragged",
     [](host::HomeScreen& h) {
       h.touch(ljp::TouchPhase::Began, {100, 60});
       h.touch(ljp::TouchPhase::Moved, {70, 60});
     }},
    {"card opened", [](host::HomeScreen& h) { h.openCard(u"org.example.Cppa"); }},
    {"an icon changed in the catalogue",
     [](host::HomeScreen&) {
       RenderCacheTest::catalogue().icons[RenderCacheTest::catalogue().apps[5].identifier] =
           solidIcon(40, 40, 200);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, HomeChangeTest, ::testing::ValuesIn(kHomeChanges));

// What a window draws beneath a blur-effect view changes between frames: the backdrop follows it, though
// the home screen beneath them both stays the same.
TEST_F(RenderCacheTest, BackdropFollowsAViewDrawnBeneathIt) {
  installHome();
  auto beneath = ljp::View::create(makeRect(10, 120, 60, 40));
  beneath->setBackgroundColor(Color{1, 0, 0, 1});
  window_->addSubview(beneath);
  auto effect = ljp::EffectView::createWithBlurStyle(ljp::kBlurStyleLight);
  effect->setFrame(makeRect(0, 100, 120, 100));
  window_->addSubview(effect);
  const auto red = screenPixels();
  EXPECT_EQ(red, screenPixels());

  beneath->setBackgroundColor(Color{0, 0, 1, 1});
  const auto blue = screenPixels();
  EXPECT_NE(blue, red);
  host::BackdropCache::shared().clear();
  EXPECT_EQ(blue, screenPixels());

  // Without the view beneath, the backdrop is the home screen's alone, first gathered then kept.
  beneath->removeFromSuperview();
  const auto alone = screenPixels();
  EXPECT_EQ(alone, screenPixels());
  host::BackdropCache::shared().clear();
  EXPECT_EQ(alone, screenPixels());
}

}  // namespace
