// The resident host's first frame is drawn on both processors: the overlay's blurred background is made from
// the display's picture on the render worker while the launcher gets ready, and a large backdrop is stretched
// in two bands at once. None of that may change what the frame shows.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/View.h"
#include "platform/toolkit/Window.h"
#include "render/BackdropCache.h"
#include "render/RenderWorker.h"
#include "render/Renderer.h"
#include "render/Surfaces.h"

namespace {

using host::RenderWorker;
using host::SurfacePtr;

// A picture of the display as the X server gives it: RGB24, its top bytes anything at all.
SurfacePtr displayPicture(int width, int height) {
  SurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  cairo_surface_flush(picture.get());
  unsigned char* data = cairo_image_surface_get_data(picture.get());
  const int stride = cairo_image_surface_get_stride(picture.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x)
      row[x] = (std::uint32_t((x * 7 + y) & 0xff) << 24) | (std::uint32_t((x * 3) & 0xff) << 16) |
               (std::uint32_t((y * 5) & 0xff) << 8) | std::uint32_t(((x ^ y) * 11) & 0xff);
  }
  cairo_surface_mark_dirty(picture.get());
  return picture;
}

// Every byte of `picture` copied, its top ones too.
SurfacePtr copyOf(cairo_surface_t* picture) {
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  SurfacePtr copy(cairo_image_surface_create(cairo_image_surface_get_format(picture), w, h));
  cairo_surface_flush(picture);
  cairo_surface_flush(copy.get());
  for (int y = 0; y < h; ++y)
    std::memcpy(cairo_image_surface_get_data(copy.get()) + y * cairo_image_surface_get_stride(copy.get()),
                cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture),
                std::size_t(w) * 4);
  cairo_surface_mark_dirty(copy.get());
  return copy;
}

std::vector<std::uint8_t> pixelsOf(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < h; ++y) pixels.insert(pixels.end(), data + y * stride, data + y * stride + w * 4);
  return pixels;
}

// A screen of `points`, drawn at `scale`, with the overlay's window over it: a blur-effect view filling it.
class ResidentFrameTest : public ::testing::Test {
 public:
  void show(ljp::Size points, int style) {
    ljp::Screen::configureMainScreen(points);
    window_ = ljp::Window::create(ljp::makeRect(0, 0, points.width, points.height));
    auto effect = ljp::EffectView::createWithBlurStyle(style);
    effect->setFrame(ljp::makeRect(0, 0, points.width, points.height));
    window_->addSubview(effect);
    window_->setHidden(false);
  }
  void TearDown() override {
    RenderWorker::shared().setAllowed(true);
    host::setDesktopPicture(nullptr);
    host::dropPictureCaches();
  }

  // The frame drawn over `picture`, its blurred background made ahead on the worker or while drawing.
  std::vector<std::uint8_t> frame(cairo_surface_t* picture, bool prepared) {
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    host::dropPictureCaches();
    host::setDesktopPicture(copyOf(picture));
    if (prepared) host::prepareScreenBackdrop(w, h);
    SurfacePtr target = host::newSurface(w, h);
    EXPECT_TRUE(host::drawScreen(target.get(), w / ljp::Screen::mainScreen()->bounds().size.width));
    return pixelsOf(target.get());
  }

  std::shared_ptr<ljp::Window> window_;
};

// The worker's backdrop is the one the frame would have made itself, byte for byte, at each density and
// style, though the picture's top bytes are not alpha.
TEST_F(ResidentFrameTest, BackgroundMadeAheadIsTheOneTheFrameWouldMake) {
  struct Case {
    ljp::Size points;
    double scale;
    int style;
  };
  for (const Case& c : {Case{{200, 120}, 1, ljp::kBlurStyleDark}, Case{{160, 100}, 2, ljp::kBlurStyleLight},
                        Case{{90, 150}, 3, ljp::kBlurStyleExtraLight}}) {
    SCOPED_TRACE(c.scale);
    show(c.points, c.style);
    SurfacePtr picture = displayPicture(int(c.points.width * c.scale), int(c.points.height * c.scale));
    const auto drawn = frame(picture.get(), false);
    const auto ahead = frame(picture.get(), true);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn, ahead);
    // Opaque everywhere: what the picture's top bytes held never shows.
    for (std::size_t i = 3; i < ahead.size(); i += 4) ASSERT_EQ(ahead[i], 0xff) << "pixel " << i / 4;

    // And the frame does take it rather than make its own: made from the picture, whose pixels then turn
    // white, the frame still shows the first ones through the blur that covers the screen.
    host::dropPictureCaches();
    SurfacePtr installed = copyOf(picture.get());
    cairo_surface_t* pixels = installed.get();
    host::setDesktopPicture(std::move(installed));
    host::prepareScreenBackdrop(cairo_image_surface_get_width(pixels),
                                cairo_image_surface_get_height(pixels));
    host::BackdropCache::shared().settle();
    cairo_t* cr = cairo_create(pixels);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(pixels);
    SurfacePtr target =
        host::newSurface(cairo_image_surface_get_width(pixels), cairo_image_surface_get_height(pixels));
    ASSERT_TRUE(host::drawScreen(target.get(), c.scale));
    EXPECT_EQ(pixelsOf(target.get()), drawn);
  }
}

// The display's picture read into the very memory the next frames are drawn into, as the resident host reads
// it on X11: the frames drawn there, the first over the picture itself and the next over the copy taken out
// of it, are the frames drawn over a picture of its own, with two processors or one; the picture's top bytes
// never show, even where nothing covers it.
TEST_F(ResidentFrameTest, PictureReadIntoTheFrameGivesTheSameFrames) {
  for (const auto& [w, h] : {std::pair{640, 360}, std::pair{642, 361}})
    for (const bool covered : {true, false})
      for (const bool parallel : {true, false}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) +
                     (parallel ? ", two threads" : ", one thread") + (covered ? ", covered" : ""));
        RenderWorker::shared().setAllowed(parallel);
        show({double(w), double(h)}, ljp::kBlurStyleDark);
        SurfacePtr picture = displayPicture(w, h);
        window_->setHidden(true);
        const auto plain = frame(picture.get(), false);
        window_->setHidden(false);
        const auto drawn = frame(picture.get(), false);

        host::dropPictureCaches();
        SurfacePtr memory = host::newSurface(w, h);
        cairo_surface_flush(memory.get());
        cairo_surface_flush(picture.get());
        const int stride = cairo_image_surface_get_stride(memory.get());
        ASSERT_EQ(stride, cairo_image_surface_get_stride(picture.get()));
        std::memcpy(cairo_image_surface_get_data(memory.get()), cairo_image_surface_get_data(picture.get()),
                    std::size_t(stride) * h);
        host::setDesktopPicture(SurfacePtr(cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(memory.get()), CAIRO_FORMAT_RGB24, w, h, stride)));
        host::prepareScreenBackdrop(w, h, true);
        cairo_surface_mark_dirty(memory.get());
        // The first frame there with the overlay or without, then the overlay, then the display alone again.
        window_->setHidden(!covered);
        ASSERT_TRUE(host::drawScreen(memory.get(), 1.0));
        EXPECT_EQ(pixelsOf(memory.get()), covered ? drawn : plain);
        window_->setHidden(false);
        ASSERT_TRUE(host::drawScreen(memory.get(), 1.0));
        EXPECT_EQ(pixelsOf(memory.get()), drawn);
        window_->setHidden(true);
        ASSERT_TRUE(host::drawScreen(memory.get(), 1.0));
        EXPECT_EQ(pixelsOf(memory.get()), plain);
        host::setDesktopPicture(nullptr);
        host::dropPictureCaches();
      }
}

// A picture that is not the frame's size, or none at all, is not prepared for; the frame makes what it needs.
TEST_F(ResidentFrameTest, APictureOfAnotherSizeIsLeftToTheFrame) {
  show({200, 120}, ljp::kBlurStyleDark);
  SurfacePtr picture = displayPicture(200, 120);
  const auto drawn = frame(picture.get(), false);
  host::dropPictureCaches();
  host::setDesktopPicture(copyOf(picture.get()));
  host::prepareScreenBackdrop(400, 240);
  SurfacePtr target = host::newSurface(200, 120);
  ASSERT_TRUE(host::drawScreen(target.get(), 1.0));
  EXPECT_EQ(pixelsOf(target.get()), drawn);
  host::setDesktopPicture(nullptr);
  host::prepareScreenBackdrop(200, 120);
}

// A full-screen backdrop, and a large half-clear panel over it clipped to its rounded bounds, each drawn in
// two bands, one on each processor, are byte for byte the ones drawn whole.
TEST_F(ResidentFrameTest, LargePaintingsInBandsMatchOnesDrawnWhole) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: nothing is split";
  show({1024, 600}, ljp::kBlurStyleDark);
  auto panel = ljp::View::create(ljp::makeRect(40.25, 30.5, 900, 500.75));
  panel->setBackgroundColor(ljp::Color{0.2, 0.4, 0.9, 0.5});
  panel->layer().cornerRadius = 5;
  panel->setClipsToBounds(true);
  window_->addSubview(panel);
  SurfacePtr picture = displayPicture(1024, 600);
  RenderWorker::shared().setAllowed(false);
  const auto whole = frame(picture.get(), false);
  RenderWorker::shared().setAllowed(true);
  const auto bands = frame(picture.get(), true);
  EXPECT_TRUE(whole == bands);
}

TEST(RenderWorkerTest, SplitRunsBothPartsOnTwoThreadsAndRunKeepsOrder) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: nothing runs beside";
  ASSERT_TRUE(RenderWorker::shared().parallel());
  std::set<std::thread::id> threads;
  std::vector<int> parts;
  std::mutex mutex;
  auto split = [&] {
    threads.clear();
    parts.clear();
    RenderWorker::shared().split([&](int part) {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      parts.push_back(part);
    });
  };
  // Right after work, the worker looks for more and takes its part (tried again should the machine have
  // kept this thread away long enough for the worker to fall asleep).
  for (int attempt = 0; attempt < 20 && threads.size() != 2; ++attempt) {
    RenderWorker::shared().run([] {}).get();
    split();
  }
  EXPECT_EQ(threads.size(), 2u);
  EXPECT_EQ(std::set<int>(parts.begin(), parts.end()), (std::set<int>{0, 1}));
  // Asleep, it would start later than the caller can do both.
  for (int i = 0; i < 1000 && !RenderWorker::shared().sleeping(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(RenderWorker::shared().sleeping());
  split();
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(parts, (std::vector<int>{0, 1}));

  std::vector<int> order;
  std::vector<std::future<void>> done;
  for (int i = 0; i < 20; ++i)
    done.push_back(RenderWorker::shared().run([&order, i] { order.push_back(i); }));
  for (auto& f : done) RenderWorker::await(f);
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);

  // Not allowed, work runs in the caller.
  RenderWorker::shared().setAllowed(false);
  std::thread::id ran;
  RenderWorker::shared().run([&ran] { ran = std::this_thread::get_id(); }).get();
  EXPECT_EQ(ran, std::this_thread::get_id());
  RenderWorker::shared().setAllowed(true);
}

// The memory of a recycled surface goes to the next one of its size, on whichever thread it was let go.
TEST(RecycledSurfaceTest, MemoryGoesToTheNextSurfaceOfTheSameSize) {
  SurfacePtr first = host::recycledSurface(64, 32);
  ASSERT_EQ(cairo_surface_status(first.get()), CAIRO_STATUS_SUCCESS);
  unsigned char* memory = cairo_image_surface_get_data(first.get());
  std::thread([&first] { first.reset(); }).join();
  SurfacePtr other = host::recycledSurface(32, 32);
  SurfacePtr second = host::recycledSurface(64, 32);
  EXPECT_EQ(cairo_image_surface_get_data(second.get()), memory);
  EXPECT_NE(cairo_image_surface_get_data(other.get()), memory);
  EXPECT_EQ(cairo_image_surface_get_width(second.get()), 64);
}

}  // namespace
