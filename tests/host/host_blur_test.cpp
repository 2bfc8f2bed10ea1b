// The blur and saturation that the renderer's frosted glass and blur filters are made of, on plain arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/Blur.h"

namespace {

// A grey image of premultiplied ARGB words: every channel of a pixel holds the same value, alpha opaque
// unless the value says otherwise.
class Pixels {
 public:
  Pixels(int width, int height, std::uint32_t fill = 0xff000000u)
      : width_(width), height_(height), words_(std::size_t(width) * height, fill) {}
  host::PixelSpan span() {
    return {reinterpret_cast<std::uint8_t*>(words_.data()), width_ * 4, width_, height_};
  }
  std::uint32_t& at(int x, int y) { return words_[std::size_t(y) * width_ + x]; }
  int blue(int x, int y) { return int(at(x, y) & 0xff); }

 private:
  int width_, height_;
  std::vector<std::uint32_t> words_;
};

std::uint32_t grey(int v) {
  return 0xff000000u | (std::uint32_t(v) << 16) | (std::uint32_t(v) << 8) | std::uint32_t(v);
}

std::vector<int> iota(int n) {
  std::vector<int> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = i;
  return values;
}

class BlurTest : public ::testing::Test {};

// A bright dot in the middle of a dark square spreads as a Gaussian of the asked width: its total is kept,
// it stays symmetric, and its spread along a row matches sigma.
TEST_F(BlurTest, DotSpreadsAsAGaussianOfThatWidth) {
  for (double sigma : {1.0, 2.5, 6.0}) {
    SCOPED_TRACE(sigma);
    const int n = 121, c = 60;
    Pixels pixels(n, n);
    // A plateau rather than one pixel, so that the eight-bit rounding of each pass stays small.
    for (int y = c - 2; y <= c + 2; ++y)
      for (int x = c - 2; x <= c + 2; ++x) pixels.at(x, y) = grey(250);
    host::gaussianBlur(pixels.span(), sigma);

    double total = 0, variance = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        total += pixels.blue(x, y);
        variance += pixels.blue(x, y) * double(x - c) * (x - c);
      }
    EXPECT_NEAR(total, 25 * 250, 25 * 250 * 0.06);
    // The plateau's own spread is 2 pixels squared; the blur adds sigma squared.
    EXPECT_NEAR(variance / total, 2 + sigma * sigma, (2 + sigma * sigma) * 0.12);
    for (int d = 1; d < 20; ++d) {
      EXPECT_NEAR(pixels.blue(c - d, c), pixels.blue(c + d, c), 1) << d;
      EXPECT_NEAR(pixels.blue(c, c - d), pixels.blue(c, c + d), 1) << d;
    }
    // Alpha stays opaque everywhere.
    EXPECT_EQ(pixels.at(0, 0) >> 24, 0xffu);
    EXPECT_EQ(pixels.at(c, c) >> 24, 0xffu);
  }
}

TEST_F(BlurTest, EdgesKeepTheirStrengthAndTinySigmasChangeNothing) {
  // A flat image stays flat up to its edges: the edge pixels are repeated beyond the span, not faded.
  Pixels flat(30, 20, grey(200));
  host::gaussianBlur(flat.span(), 8);
  for (int x : {0, 15, 29})
    for (int y : {0, 10, 19}) EXPECT_EQ(flat.at(x, y), grey(200)) << x << "," << y;

  Pixels sharp(9, 9);
  sharp.at(4, 4) = grey(255);
  for (double sigma : {0.0, 0.4, -3.0, double(NAN)}) {
    host::gaussianBlur(sharp.span(), sigma);
    EXPECT_EQ(sharp.at(4, 4), grey(255)) << sigma;
    EXPECT_EQ(sharp.at(3, 4), grey(0)) << sigma;
  }

  // A span inside a larger image leaves the pixels around it alone.
  Pixels outer(10, 10);
  outer.at(5, 5) = grey(255);
  host::PixelSpan inner = outer.span();
  inner.data += 4 * inner.stride + 4 * 4;  // from (4, 4)
  inner.width = inner.height = 3;
  host::gaussianBlur(inner, 2);
  EXPECT_LT(outer.blue(5, 5), 255);
  EXPECT_EQ(outer.at(3, 5), grey(0));
  EXPECT_EQ(outer.at(7, 5), grey(0));
}

// A reduction gives each pixel the mean of what it covers, byte by byte: whole pixels at a whole ratio, a
// share of the ones it covers in part otherwise, and a picture of one value stays that value.
TEST_F(BlurTest, ReductionTakesTheMeanOfWhatEachPixelCovers) {
  struct Case {
    int fromWidth, fromHeight, toWidth, toHeight;
    std::vector<int> from;      // grey values, row by row
    std::vector<int> expected;  // grey values of the reduction
  };
  const Case cases[] = {
      {4, 2, 2, 1, {0, 100, 200, 200, 100, 0, 40, 40}, {50, 120}},
      {3, 1, 2, 1, {0, 90, 30}, {30, 50}},  // the middle pixel counts half for each
      {2, 2, 2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {5, 3, 2, 2, std::vector<int>(15, 77), {77, 77, 77, 77}},
      // Five by five whole pixels each, as the screen's backdrop is reduced: values 0 to 49 row by row.
      {10, 5, 2, 1, iota(50), {22, 27}},
  };
  for (const auto& c : cases) {
    Pixels from(c.fromWidth, c.fromHeight), to(c.toWidth, c.toHeight, 0);
    for (int i = 0; i < c.fromWidth * c.fromHeight; ++i)
      from.at(i % c.fromWidth, i / c.fromWidth) = grey(c.from[i]);
    host::reduce(from.span(), to.span());
    for (int i = 0; i < c.toWidth * c.toHeight; ++i) {
      const int x = i % c.toWidth, y = i / c.toWidth;
      EXPECT_EQ(to.at(x, y), grey(c.expected[i]))
          << c.fromWidth << "x" << c.fromHeight << " at " << x << "," << y;
    }
  }
  // Premultiplied alpha is averaged like the colour.
  Pixels clear(2, 1, 0u), half(1, 1, 0u);
  clear.at(0, 0) = 0xff804020u;
  host::reduce(clear.span(), half.span());
  EXPECT_EQ(half.at(0, 0), 0x80402010u);
}

TEST_F(BlurTest, SaturationRaisesColourAroundItsLuminanceWithinAlpha) {
  Pixels pixels(3, 1);
  pixels.at(0, 0) = grey(128);    // grey has no colour to raise
  pixels.at(1, 0) = 0xff806060u;  // a dull red
  pixels.at(2, 0) = 0x80800000u;  // half-transparent red, premultiplied
  host::saturate(pixels.span(), 1.8);
  EXPECT_EQ(pixels.at(0, 0), grey(128));
  const std::uint32_t red = pixels.at(1, 0);
  EXPECT_EQ(red >> 24, 0xffu);
  EXPECT_GT(int((red >> 16) & 0xff), 0x80);
  EXPECT_LT(int((red >> 8) & 0xff), 0x60);
  EXPECT_LT(int(red & 0xff), 0x60);
  // No channel of a premultiplied pixel may exceed its alpha.
  const std::uint32_t faint = pixels.at(2, 0);
  EXPECT_EQ(faint >> 24, 0x80u);
  EXPECT_LE((faint >> 16) & 0xff, 0x80u);
}

}  // namespace
