#include "render/Blur.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/WideClones.h"

namespace host {
namespace {

// The working memory of the blur and the reduction, kept from one call to the next: a frame blurs a few
// hundred kilobytes, and memory the process touches for the first time costs more than the blur itself.
struct Scratch {
  std::vector<std::uint8_t> copy;
  std::vector<std::uint32_t> sums;
  std::vector<std::uint16_t> whole;
  std::vector<std::uint32_t> turned;

  static Scratch& local() {
    thread_local Scratch scratch;
    return scratch;
  }
};

// One box-blur pass down the columns, in place: it walks row by row with one running sum per channel of each
// column, byte by byte, so that the compiler does many columns at once. `copy` and `sums` are its scratch.
LJ_WIDE_CLONES void boxBlurColumns(const PixelSpan& span, int radius, std::vector<std::uint8_t>& copy,
                                   std::vector<std::uint32_t>& sums) {
  if (radius <= 0 || span.height <= 0 || span.width <= 0) return;
  const int h = span.height;
  const std::size_t bytes = std::size_t(span.width) * 4;
  const float inv = 1.0f / static_cast<float>(2 * radius + 1);
  copy.resize(bytes * h);
  for (int y = 0; y < h; ++y) std::memcpy(copy.data() + std::size_t(y) * bytes, span.row(y), bytes);
  auto rowAt = [&](int i) { return copy.data() + std::size_t(std::clamp(i, 0, h - 1)) * bytes; };
  sums.assign(bytes, 0);
  for (int i = -radius; i <= radius; ++i) {
    const std::uint8_t* r = rowAt(i);
    for (std::size_t j = 0; j < bytes; ++j) sums[j] += r[j];
  }
  std::uint32_t* sum = sums.data();
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<std::uint8_t*>(span.row(y));
    const std::uint8_t* in = rowAt(y + radius + 1);
    const std::uint8_t* gone = rowAt(y - radius);
    for (std::size_t j = 0; j < bytes; ++j) {
      out[j] = static_cast<std::uint8_t>(static_cast<float>(sum[j]) * inv + 0.5f);
      sum[j] = sum[j] + in[j] - gone[j];
    }
  }
}

using Cover = Reduction::Cover;

// sum[i] += in[i]: most of a reduction's time, so done as wide as the processor can.
LJ_WIDE_CLONES void addBytes(std::uint16_t* sum, const std::uint8_t* in, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sum[i] = std::uint16_t(sum[i] + in[i]);
}

std::vector<Cover> coverOf(int from, int to) {
  std::vector<Cover> covers(static_cast<std::size_t>(to));
  const double ratio = double(from) / to;
  for (int i = 0; i < to; ++i) {
    const double a = i * ratio, b = std::min(double(from), (i + 1) * ratio);
    Cover& c = covers[std::size_t(i)];
    c.first = static_cast<int>(std::floor(a));
    for (int j = c.first; j < from && j < b; ++j)
      c.shares.push_back(
          static_cast<std::uint32_t>(std::lround((std::min(b, j + 1.0) - std::max(a, double(j))) * 256)));
  }
  return covers;
}

}  // namespace

void reduce(const PixelSpan& from, const PixelSpan& to) {
  Reduction(from.width, from.height, to.width, to.height).rows(from, to, 0, to.height);
}

Reduction::Reduction(int fromWidth, int fromHeight, int toWidth, int toHeight)
    : fromWidth_(fromWidth), fromHeight_(fromHeight), toWidth_(toWidth), toHeight_(toHeight) {
  if (fromWidth <= 0 || fromHeight <= 0 || toWidth <= 0 || toHeight <= 0 || toWidth > fromWidth ||
      toHeight > fromHeight)
    return;
  columns_ = coverOf(fromWidth, toWidth);
  rows_ = coverOf(fromHeight, toHeight);
  // At a whole ratio across, each reduced pixel covers the same number of whole source pixels.
  if (fromWidth % toWidth == 0) wholeColumns_ = fromWidth / toWidth;
}

std::shared_ptr<const Reduction> Reduction::kept(int fromWidth, int fromHeight, int toWidth, int toHeight) {
  static std::shared_ptr<const Reduction> last;
  if (!last || last->fromWidth_ != fromWidth || last->fromHeight_ != fromHeight ||
      last->toWidth_ != toWidth || last->toHeight_ != toHeight)
    last = std::make_shared<const Reduction>(fromWidth, fromHeight, toWidth, toHeight);
  return last;
}

void Reduction::rows(const PixelSpan& from, const PixelSpan& to, int first, int end) const {
  if (columns_.empty() || from.width != fromWidth_ || from.height != fromHeight_ || to.width != toWidth_ ||
      to.height != toHeight_)
    return;
  first = std::max(first, 0);
  end = std::min(end, to.height);
  const std::vector<Cover>& columns = columns_;
  const std::vector<Cover>& rows = rows_;
  // One reduced row at a time: the rows it covers summed by channel, then the columns. Each byte of a pixel
  // is one channel, so the rows are summed byte by byte, which the compiler turns into wide additions. A row
  // wholly covered, as every row is at a whole ratio, is summed into 16-bit numbers without multiplying
  // (plain SSE2 multiplies 32-bit numbers only the hard way); 257 of them fit before they are carried over.
  const std::size_t bytes = std::size_t(from.width) * 4;
  Scratch& scratch = Scratch::local();
  std::vector<std::uint32_t>& sums = scratch.sums;
  std::vector<std::uint16_t>& whole = scratch.whole;
  sums.resize(bytes);
  whole.resize(bytes);
  for (int y = first; y < end; ++y) {
    const Cover& rowCover = rows[std::size_t(y)];
    std::uint32_t rowShare = 0;
    int wholeRows = 0;
    bool partly = false;  // whether any row counts in part, summed in `sums`
    std::fill(whole.begin(), whole.end(), std::uint16_t{0});
    auto carry = [&] {
      if (!partly) std::fill(sums.begin(), sums.end(), 0u);
      partly = true;
      for (std::size_t i = 0; i < bytes; ++i) sums[i] += std::uint32_t(whole[i]) << 8;
      std::fill(whole.begin(), whole.end(), std::uint16_t{0});
      wholeRows = 0;
    };
    for (std::size_t k = 0; k < rowCover.shares.size(); ++k) {
      const std::uint32_t share = rowCover.shares[k];
      if (share == 0) continue;
      rowShare += share;
      const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(from.row(rowCover.first + int(k)));
      if (share == 256) {
        addBytes(whole.data(), in, bytes);
        if (++wholeRows == 257) carry();
      } else {
        if (!partly) std::fill(sums.begin(), sums.end(), 0u);
        partly = true;
        std::uint32_t* sum = sums.data();
        for (std::size_t i = 0; i < bytes; ++i) sum[i] += std::uint32_t(in[i]) * share;
      }
    }
    if (partly && wholeRows > 0) carry();
    // Rows all wholly covered stay in `whole`, each unit of which stands for 256 of `sums`.
    auto reduceRow = [&](const auto* rowSums, std::uint64_t unit) {
      std::uint32_t* out = to.row(y);
      for (int x = 0; x < to.width; ++x) {
        const Cover& columnCover = columns[std::size_t(x)];
        std::uint64_t channel[4] = {0, 0, 0, 0};
        std::uint64_t columnShare = 0;
        for (std::size_t k = 0; k < columnCover.shares.size(); ++k) {
          const std::uint32_t share = columnCover.shares[k];
          columnShare += share;
          const auto* sum = rowSums + std::size_t(columnCover.first + int(k)) * 4;
          for (int c = 0; c < 4; ++c) channel[c] += std::uint64_t(sum[c]) * share;
        }
        const std::uint64_t total = columnShare * rowShare;
        // One division a pixel rather than one a channel: the sums are far below where a double loses a unit.
        const double scale = total > 0 ? double(unit) / double(total) : 0.0;
        auto* pixel = reinterpret_cast<std::uint8_t*>(out + x);
        for (int c = 0; c < 4; ++c)
          pixel[c] = static_cast<std::uint8_t>(std::min(255.0, double(channel[c]) * scale + 0.5));
      }
    };
    if (partly) {
      reduceRow(sums.data(), 1);
    } else if (std::endian::native == std::endian::little && wholeColumns_ > 0 && wholeRows > 0 &&
               std::int64_t{wholeColumns_} * wholeRows * 255 < 65536) {
      // Every pixel whole both ways, and few enough that a pixel's four sums fit 16 bits each: added as the
      // four lanes of one 64-bit word, then divided in whole numbers, rounded half up, by a multiplication by
      // the divisor's reciprocal (exact for sums this size).
      const std::uint64_t n = std::uint64_t(wholeColumns_), divisor = 2 * n * std::uint64_t(wholeRows);
      const std::uint64_t reciprocal = ((std::uint64_t{1} << 40) + divisor - 1) / divisor;
      const std::uint16_t* sum = whole.data();
      auto* out = reinterpret_cast<std::uint8_t*>(to.row(y));
      for (int x = 0; x < to.width; ++x, sum += 4 * n) {
        std::uint64_t lanes = 0;
        for (std::uint64_t k = 0; k < n; ++k) {
          std::uint64_t pixel;
          std::memcpy(&pixel, sum + 4 * k, sizeof pixel);
          lanes += pixel;
        }
        for (int c = 0; c < 4; ++c)
          out[4 * x + c] = static_cast<std::uint8_t>(
              ((2 * ((lanes >> (16 * c)) & 0xffff) + divisor / 2) * reciprocal) >> 40);
      }
    } else {
      reduceRow(whole.data(), 256);
    }
  }
}

namespace {

// Rows and columns a block of a blur's stage holds: a turn moves rows, a pass runs down columns.
constexpr int kTurnRows = 32, kPassColumns = 64;

PixelSpan columnsOf(const PixelSpan& span, int block) {
  const int first = block * kPassColumns;
  return {span.data + std::size_t(first) * 4, span.stride, std::min(kPassColumns, span.width - first),
          span.height};
}

PixelSpan rowsOf(const PixelSpan& span, int block) {
  const int first = block * kTurnRows;
  return {span.data + std::size_t(first) * span.stride, span.stride, span.width,
          std::min(kTurnRows, span.height - first)};
}

// The turn of `from`'s rows in `block` into `to`'s columns: `to` is `from` turned about its diagonal.
// A few columns at a time, so that the rows of `to` being written stay in the cache whatever their stride.
void transposeBlock(const PixelSpan& from, const PixelSpan& to, int block) {
  constexpr int kTile = 16;
  const PixelSpan rows = rowsOf(from, block);
  const int first = block * kTurnRows;
  for (int x0 = 0; x0 < rows.width; x0 += kTile) {
    const int x1 = std::min(rows.width, x0 + kTile);
    for (int y = 0; y < rows.height; ++y) {
      const std::uint32_t* in = rows.row(y);
      for (int x = x0; x < x1; ++x) to.row(x)[first + y] = in[x];
    }
  }
}

}  // namespace

// Three box blurs whose widths are chosen so that their combined variance matches the Gaussian's.
StagedBlur::StagedBlur(const PixelSpan& span, double sigma, const PixelSpan& turned)
    : span_(span), turned_(turned) {
  if (!(sigma >= 0.5) || span.width <= 0 || span.height <= 0 || turned.width != span.height ||
      turned.height != span.width)
    return;
  // Beyond this every pixel is the mean of the whole span anyway.
  sigma = std::min(sigma, 4.0 * std::max(span.width, span.height));
  double ideal = std::sqrt(12.0 * sigma * sigma / kPasses + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  int upper = lower + 2;
  double m = (12.0 * sigma * sigma - kPasses * lower * lower - 4.0 * kPasses * lower - 3.0 * kPasses) /
             (-4.0 * lower - 4.0);
  int lowerCount = static_cast<int>(std::lround(m));
  for (int pass = 0; pass < kPasses; ++pass) radii_[pass] = ((pass < lowerCount ? lower : upper) - 1) / 2;
  blurs_ = true;
}

// The stages: the picture turned about its diagonal, the passes along its rows run down the turned
// picture's columns, the turn back, the passes down its columns. Every pass is then the one that runs many
// columns at once; box blurs along the two axes may be taken in any order. A turn goes a block of the rows it
// turns at a time, the passes a block of columns.
int StagedBlur::blocks(int stage) const {
  if (!blurs_ || stage < 0 || stage >= kStages) return 0;
  const bool back = stage >= 2;
  if (stage % 2 == 0) return ((back ? turned_ : span_).height + kTurnRows - 1) / kTurnRows;
  return ((back ? span_ : turned_).width + kPassColumns - 1) / kPassColumns;
}

void StagedBlur::run(int stage, int block) const {
  if (!blurs_ || stage < 0 || stage >= kStages) return;
  const bool back = stage >= 2;
  const PixelSpan& from = back ? turned_ : span_;
  const PixelSpan& to = back ? span_ : turned_;
  if (stage % 2 == 0) {
    transposeBlock(from, to, block);
    return;
  }
  Scratch& scratch = Scratch::local();
  for (int radius : radii_) boxBlurColumns(columnsOf(to, block), radius, scratch.copy, scratch.sums);
}

void gaussianBlur(const PixelSpan& span, double sigma) {
  if (span.width <= 0 || span.height <= 0) return;
  std::vector<std::uint32_t>& turned = Scratch::local().turned;
  turned.resize(std::size_t(span.width) * span.height);
  const StagedBlur blur(
      span, sigma,
      {reinterpret_cast<std::uint8_t*>(turned.data()), span.height * 4, span.height, span.width});
  for (int stage = 0; stage < StagedBlur::kStages; ++stage)
    for (int block = 0; block < blur.blocks(stage); ++block) blur.run(stage, block);
}

// The phone's blur materials do this to keep colour in what they blur. In whole numbers, 256ths, eight
// pixels at a time: the luminance is 54 red + 183 green + 19 blue, so that a grey stays the grey it was.
LJ_WIDE_CLONES void saturate(const PixelSpan& span, double amount) {
  using Words = std::int32_t __attribute__((vector_size(32)));
  const auto by = static_cast<std::int32_t>(std::lround(amount * 256));
  // Each channel moved away from the luminance, kept within 0 and the alpha; `T` a number or eight.
  auto adjust = [by]<typename T>(const T& c, const T& lum, const T& alpha, T& out) {
    T v = (((((c << 8) - lum) * by) >> 8) + lum + 128) >> 8;
    v &= ~(v >> 31);
    const T over = v - alpha;
    out = alpha + (over & (over >> 31));
  };
  for (int y = 0; y < span.height; ++y) {
    auto* row = reinterpret_cast<std::uint8_t*>(span.row(y));
    int x = 0;
    for (; x + 8 <= span.width; x += 8) {
      Words p, r2, g2, b2;
      std::memcpy(&p, row + 4 * x, sizeof p);
      const Words a = (p >> 24) & 0xff, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      const Words lum = 54 * r + 183 * g + 19 * b;
      adjust(r, lum, a, r2);
      adjust(g, lum, a, g2);
      adjust(b, lum, a, b2);
      const Words out = (a << 24) | (r2 << 16) | (g2 << 8) | b2;
      std::memcpy(row + 4 * x, &out, sizeof out);
    }
    for (; x < span.width; ++x) {
      std::uint32_t p;
      std::memcpy(&p, row + 4 * x, 4);
      const std::int32_t a = std::int32_t(p >> 24), r = std::int32_t((p >> 16) & 0xff),
                         g = std::int32_t((p >> 8) & 0xff), b = std::int32_t(p & 0xff);
      const std::int32_t lum = 54 * r + 183 * g + 19 * b;
      std::int32_t r2, g2, b2;
      adjust(r, lum, a, r2);
      adjust(g, lum, a, g2);
      adjust(b, lum, a, b2);
      p = (std::uint32_t(a) << 24) | (std::uint32_t(r2) << 16) | (std::uint32_t(g2) << 8) | std::uint32_t(b2);
      std::memcpy(row + 4 * x, &p, 4);
    }
  }
}

}  // namespace host
