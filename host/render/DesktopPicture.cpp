#include "render/DesktopPicture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "platform/toolkit/Screen.h"
#include "render/BackdropCache.h"
#include "render/Blur.h"
#include "render/RenderWorker.h"
#include "render/Renderer.h"
#include "render/ViewPainter.h"
#include "render/WideClones.h"

namespace host {
namespace {

// The resident host's picture of the display, and whether one stands in for the home screen at all.
struct DesktopPicture {
  bool installed{false};
  SurfacePtr picture;
  std::uint64_t serial{0};
  // The memory the picture was read into and painted in already, for the next frame drawn there.
  const unsigned char* paintedIn{nullptr};
  int paintedWidth{0}, paintedHeight{0};
  // A picture being taken out of the memory it was read into, by the worker while the caller goes on.
  std::function<void()> finishTaking;
};

// Whatever is left of taking the picture out of the frame's memory, done here: nothing may read the picture,
// or draw into that memory, before.
void finishTaking(DesktopPicture& desktop) {
  if (!desktop.finishTaking) return;
  auto finish = std::move(desktop.finishTaking);
  desktop.finishTaking = nullptr;
  finish();
}

DesktopPicture& desktopPicture() {
  static DesktopPicture desktop;
  return desktop;
}

// The number that stands for the display's picture painted at `scale`: the home painter counts from 1
// upwards, these have the top bit set, so the two never meet.
std::uint64_t desktopNumber(const DesktopPicture& desktop, double scale) {
  // Scales from 0.5 to 4 are eighths from 4 to 32.
  const auto eighths = static_cast<std::uint64_t>(std::lround(scale * 8)) & 63;
  return (std::uint64_t{1} << 63) | (desktop.serial << 6) | eighths;
}

// Paints the display's picture over the whole screen and gives the number that stands for those pixels at
// that scale.
std::uint64_t paintPicture(cairo_t* cr, const DesktopPicture& desktop, double width, double height,
                           double scale) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  const int pw = desktop.picture ? cairo_image_surface_get_width(desktop.picture.get()) : 0;
  const int ph = desktop.picture ? cairo_image_surface_get_height(desktop.picture.get()) : 0;
  if (pw > 0 && ph > 0) {
    cairo_scale(cr, width / pw, height / ph);
    cairo_set_source_surface(cr, desktop.picture.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  } else {
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
  cairo_paint(cr);
  cairo_restore(cr);
  return desktopNumber(desktop, scale);
}

}  // namespace

void setDesktopPicture(SurfacePtr picture) {
  static std::uint64_t lastSerial = 0;
  auto& desktop = desktopPicture();
  // A backdrop still being made from the last picture is done before that picture goes.
  finishTaking(desktop);
  BackdropCache::shared().settle();
  desktop.installed = true;
  desktop.picture = std::move(picture);
  desktop.serial = ++lastSerial;
  desktop.paintedIn = nullptr;
}

namespace {

// Rows [first, end) of a picture copied into an ARGB32 surface of its size as painting the picture there
// would make them: an RGB24 picture's top bytes, which are not alpha, are made opaque, in the copy and where
// the picture lies. Eight pixels at a time: the compiler would not widen a loop writing two places.
LJ_WIDE_CLONES void copyPainted(const PixelSpan& picture, const PixelSpan& copy, bool opaque, int first,
                                int end) {
  using Pixels = std::uint32_t __attribute__((vector_size(32)));
  const std::uint32_t alpha = opaque ? 0xff000000u : 0;
  for (int y = first; y < end; ++y) {
    auto* in = reinterpret_cast<std::uint8_t*>(picture.row(y));
    auto* out = reinterpret_cast<std::uint8_t*>(copy.row(y));
    const std::size_t bytes = std::size_t(picture.width) * 4;
    std::size_t at = 0;
    for (; at + sizeof(Pixels) <= bytes; at += sizeof(Pixels)) {
      Pixels eight;
      std::memcpy(&eight, in + at, sizeof eight);
      eight |= alpha;
      std::memcpy(in + at, &eight, sizeof eight);
      std::memcpy(out + at, &eight, sizeof eight);
    }
    for (; at < bytes; at += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, in + at, 4);
      pixel |= alpha;
      std::memcpy(in + at, &pixel, 4);
      std::memcpy(out + at, &pixel, 4);
    }
  }
}

// Takes a picture read into the memory the next frame is drawn into out of it, into memory of its own, and
// makes the backdrop from the copy, when there is one to make. The worker starts on it at once and the caller
// takes its share when it next draws (finishTaking); with one processor the caller does it all now.
void takePictureOutOfFrame(DesktopPicture& desktop, std::unique_ptr<ViewPainter::ScreenBackdrop> backdrop) {
  cairo_surface_t* picture = desktop.picture.get();
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  SurfacePtr copy = newSurface(w, h);
  if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) {
    // Without a copy the frame would be drawn over the only picture there is: a plain background instead.
    desktop.picture.reset();
    return;
  }
  cairo_surface_flush(picture);
  cairo_surface_flush(copy.get());
  const PixelSpan from = spanOf(picture, {0, 0, w, h}), to = spanOf(copy.get(), {0, 0, w, h});
  const bool opaque = cairo_image_surface_get_format(picture) == CAIRO_FORMAT_RGB24;
  const int rows = backdrop ? backdrop->reduced.height : 0;
  // What is left once the copy is whole: the picture is the copy from then on, and lies painted where it was.
  auto install = [&desktop, data = cairo_image_surface_get_data(picture), w, h](SurfacePtr copy) {
    cairo_surface_mark_dirty(copy.get());
    desktop.paintedIn = data;
    desktop.paintedWidth = w;
    desktop.paintedHeight = h;
    desktop.picture = std::move(copy);
  };
  // The threads take the next rows to copy, then, once all are copied, the next rows to reduce, then the
  // blur's and the saturation's blocks, so that they finish together however the processors are shared. When
  // each reduced row covers whole rows of the picture of its own, a block of rows is copied and reduced in
  // one item, read once while it is at hand.
  constexpr int kCopyRows = 32, kReduceRows = 4;
  std::shared_ptr<ViewPainter::ScreenBackdrop> shared = std::move(backdrop);
  const int together = rows > 0 && h % rows == 0 ? h / rows : 0;
  std::vector<int> items{together ? (rows + kReduceRows - 1) / kReduceRows : (h + kCopyRows - 1) / kCopyRows,
                         together ? 0 : (rows + kReduceRows - 1) / kReduceRows};
  for (int stage = 0; shared && stage < ViewPainter::ScreenBackdrop::kStages; ++stage)
    items.push_back(shared->items(stage));
  auto stages = std::make_shared<SharedStages>(std::move(items));
  auto reduction = shared ? Reduction::kept(w, h, shared->reduced.width, rows) : nullptr;
  auto work = [stages, reduction, shared, from, to, opaque, h, rows, together] {
    stages->work([&](int stage, int item) {
      if (stage == 0 && together) {
        const int first = item * kReduceRows, end = std::min(rows, (item + 1) * kReduceRows);
        copyPainted(from, to, opaque, first * together, end * together);
        reduction->rows(to, shared->reduced, first, end);
      } else if (stage == 0) {
        copyPainted(from, to, opaque, item * kCopyRows, std::min(h, (item + 1) * kCopyRows));
      } else if (stage == 1) {
        reduction->rows(to, shared->reduced, item * kReduceRows, std::min(rows, (item + 1) * kReduceRows));
      } else {
        shared->run(stage - 2, item);
      }
    });
  };
  if (!RenderWorker::shared().parallel()) {
    // One processor: all of it now, in this thread.
    work();
    if (shared) BackdropCache::shared().store(shared->key, shared->made());
    cairo_surface_mark_dirty(picture);
    install(std::move(copy));
    return;
  }
  auto made = std::make_shared<std::promise<SurfacePtr>>();
  if (shared) BackdropCache::shared().expect(shared->key, made->get_future());
  std::shared_ptr<cairo_surface_t> held(cairo_surface_reference(copy.get()), cairo_surface_destroy);
  RenderWorker::shared().run([work, made, shared, held] {
    work();
    if (shared) made->set_value(shared->made());
  });
  auto left = std::make_shared<SurfacePtr>(std::move(copy));
  desktop.finishTaking = [work, install, left, picture] {
    work();
    cairo_surface_mark_dirty(picture);
    install(std::move(*left));
  };
}

}  // namespace

void prepareScreenBackdrop(int width, int height, bool pictureInFrame) {
  auto screen = ljp::Screen::mainScreen();
  auto& desktop = desktopPicture();
  finishTaking(desktop);
  cairo_surface_t* picture = desktop.picture.get();
  if (!picture || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE) return;
  const cairo_format_t format = cairo_image_surface_get_format(picture);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    if (pictureInFrame) desktop.picture.reset();
    return;
  }
  std::unique_ptr<ViewPainter::ScreenBackdrop> backdrop;
  if (screen && cairo_image_surface_get_width(picture) == width &&
      cairo_image_surface_get_height(picture) == height) {
    // The scale drawScreen is given for a frame of that size.
    const double scale = width / screen->bounds().size.width;
    backdrop = ViewPainter::screenBackdrop(width, height, desktopNumber(desktop, scale), scale);
  }
  if (pictureInFrame) {
    takePictureOutOfFrame(desktop, std::move(backdrop));
    return;
  }
  if (!backdrop) return;
  cairo_surface_flush(picture);
  auto made = std::make_shared<std::promise<SurfacePtr>>();
  BackdropCache::shared().expect(backdrop->key, made->get_future());
  std::shared_ptr<ViewPainter::ScreenBackdrop> shared = std::move(backdrop);
  std::shared_ptr<cairo_surface_t> held(cairo_surface_reference(picture), cairo_surface_destroy);
  RenderWorker::shared().run([made, shared, held, opaque = format == CAIRO_FORMAT_RGB24]() mutable {
    reduce(spanOf(held.get(), shared->key.area), shared->reduced);
    // Let go of the picture before the frame hears that the backdrop is made.
    held.reset();
    made->set_value(shared->finish(opaque));
  });
}

void finishTakingDesktopPicture() {
  finishTaking(desktopPicture());
}

bool desktopInstalled() {
  return desktopPicture().installed;
}

std::uint64_t paintDesktop(cairo_t* cr, cairo_surface_t* target, double width, double height, double scale) {
  auto& desktop = desktopPicture();
  finishTaking(desktop);
  // The display's picture was read into this very memory and is there already.
  const bool painted = desktop.paintedIn && cairo_image_surface_get_data(target) == desktop.paintedIn &&
                       cairo_image_surface_get_width(target) == desktop.paintedWidth &&
                       cairo_image_surface_get_height(target) == desktop.paintedHeight;
  desktop.paintedIn = nullptr;
  return painted ? desktopNumber(desktop, scale) : paintPicture(cr, desktop, width, height, scale);
}

}  // namespace host
