// The bilinear stretch the overlay's blurred background is painted with: against cairo's own bilinear filter
// with padded edges, and against the two passes written out plainly, on pictures of several shapes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/Stretch.h"
#include "render/Surfaces.h"

namespace {

using host::BilinearStretch;
using host::PixelRect;
using host::PixelSpan;
using host::SurfacePtr;

struct Case {
  const char* name;
  int fromWidth, fromHeight;
  PixelRect area, clip;
  int destinationWidth, destinationHeight;
};

// Five times larger, as the screen's background is; other ratios; an area off the destination's corner with
// the clip reaching past it, where the edges are padded; a picture too narrow for the wide loop; no stretch.
const Case kCases[] = {
    {"fiveTimes", 96, 54, {0, 0, 480, 270}, {0, 0, 480, 270}, 480, 270},
    {"oddRatio", 50, 31, {0, 0, 173, 97}, {20, 9, 121, 61}, 173, 97},
    {"paddedBeyond", 13, 9, {10, -3, 100, 61}, {0, 0, 130, 70}, 130, 70},
    {"narrow", 3, 2, {0, 0, 41, 29}, {0, 0, 41, 29}, 41, 29},
    {"sameSize", 64, 32, {0, 0, 64, 32}, {0, 0, 64, 32}, 64, 32},
    {"squeezedOneWay", 40, 40, {0, 0, 200, 30}, {0, 0, 200, 30}, 200, 30},
};

SurfacePtr opaquePicture(int width, int height) {
  SurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_surface_flush(picture.get());
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(picture.get()) +
                                                 y * cairo_image_surface_get_stride(picture.get()));
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = 0xff000000u | (state >> 8);
    }
  }
  cairo_surface_mark_dirty(picture.get());
  return picture;
}

SurfacePtr filled(int width, int height, std::uint32_t pixel) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_surface_flush(surface.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface.get()) +
                                                 y * cairo_image_surface_get_stride(surface.get()));
    std::fill(row, row + width, pixel);
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

PixelSpan spanOf(cairo_surface_t* surface) {
  return host::spanOf(
      surface, {0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)});
}

// Cairo's painting of the same: the picture scaled over the area, bilinear, edges padded, inside the clip.
SurfacePtr paintedByCairo(const Case& c, cairo_surface_t* picture, std::uint32_t background) {
  SurfacePtr target = filled(c.destinationWidth, c.destinationHeight, background);
  cairo_t* cr = cairo_create(target.get());
  cairo_rectangle(cr, c.clip.x, c.clip.y, c.clip.width, c.clip.height);
  cairo_clip(cr);
  cairo_translate(cr, c.area.x, c.area.y);
  cairo_scale(cr, double(c.area.width) / c.fromWidth, double(c.area.height) / c.fromHeight);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target.get());
  return target;
}

// The stretch as its two passes say, a byte at a time: along the rows from the taps, rounded to bytes, then
// down the columns.
std::uint8_t mix(int a, int b, unsigned weight) {
  return static_cast<std::uint8_t>((a * int(128 - weight) + b * int(weight) + 64) >> 7);
}

std::uint32_t plainPixel(const Case& c, const PixelSpan& from, int x, int y) {
  const auto column = BilinearStretch::tapFor(x, c.area.x, c.area.width, c.fromWidth);
  const auto row = BilinearStretch::tapFor(y, c.area.y, c.area.height, c.fromHeight);
  std::uint32_t pixel = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto byte = [&](int sx, int sy) { return int(from.row(sy)[sx] >> shift) & 0xff; };
    const int nearRow = mix(byte(column.near, row.near), byte(column.far, row.near), column.weight);
    const int farRow = mix(byte(column.near, row.far), byte(column.far, row.far), column.weight);
    pixel |= std::uint32_t(mix(nearRow, farRow, row.weight)) << shift;
  }
  return pixel;
}

TEST(BilinearStretchTest, MatchesItsPlainPassesAndCairosFilterInsideTheClipOnly) {
  constexpr std::uint32_t kBackground = 0x12345678u;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SurfacePtr picture = opaquePicture(c.fromWidth, c.fromHeight);
    SurfacePtr ours = filled(c.destinationWidth, c.destinationHeight, kBackground);
    const PixelSpan from = spanOf(picture.get()), to = spanOf(ours.get());
    const BilinearStretch stretch(c.fromWidth, c.fromHeight, c.area, c.clip);
    // In two parts, as two threads would.
    stretch.paint(from, to, 0, stretch.rows() / 3);
    stretch.paint(from, to, stretch.rows() / 3, stretch.rows());
    SurfacePtr cairos = paintedByCairo(c, picture.get(), kBackground);
    const PixelSpan theirs = spanOf(cairos.get());
    int largest = 0, plainMisses = 0, outside = 0;
    for (int y = 0; y < c.destinationHeight; ++y)
      for (int x = 0; x < c.destinationWidth; ++x) {
        const std::uint32_t got = to.row(y)[x];
        const bool inside =
            x >= c.clip.x && x < c.clip.x + c.clip.width && y >= c.clip.y && y < c.clip.y + c.clip.height;
        if (!inside) {
          outside += got != kBackground;
          continue;
        }
        plainMisses += got != plainPixel(c, from, x, y);
        for (int shift = 0; shift < 32; shift += 8)
          largest =
              std::max(largest, std::abs(int(got >> shift & 0xff) - int(theirs.row(y)[x] >> shift & 0xff)));
      }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(plainMisses, 0);
    // Cairo weighs in the same 128ths and truncates where the stretch rounds: on a picture of noise, whose
    // neighbours differ by up to the whole range, that is a few units.
    EXPECT_LE(largest, std::string(c.name) == "sameSize" ? 0 : 4);
  }
}

TEST(BilinearStretchTest, OpaqueMeansEveryAlphaFull) {
  SurfacePtr picture = opaquePicture(9, 4);
  EXPECT_TRUE(host::allOpaque(spanOf(picture.get())));
  reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(picture.get()))[7] &= 0xfeffffffu;
  EXPECT_FALSE(host::allOpaque(spanOf(picture.get())));
}

}  // namespace
