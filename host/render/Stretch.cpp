#include "render/Stretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LJ_STRETCH_WIDE 1
#include <immintrin.h>
#endif

namespace host {
namespace {

// A pixel's four bytes spread into the four 16-bit lanes of a 64-bit word (blue, red, green, alpha), room
// enough for each to be weighed in 128ths without reaching the next.
inline std::uint64_t spread(std::uint32_t pixel) {
  const std::uint64_t p = pixel;
  return (p | (p << 24)) & 0x00ff00ff00ff00ffull;
}

inline std::uint32_t gather(std::uint64_t lanes) {
  return static_cast<std::uint32_t>(lanes | (lanes >> 24));
}

// Columns [first, end) of one source row stretched across the clip's columns.
void stretchColumns(const std::uint32_t* from, const BilinearStretch::Tap* columns, std::uint32_t* out,
                    std::size_t first, std::size_t end) {
  constexpr std::uint64_t kHalf = 0x0040004000400040ull;
  for (std::size_t j = first; j < end; ++j) {
    const BilinearStretch::Tap& t = columns[j];
    if (t.weight == 0) {
      out[j] = from[t.near];
      continue;
    }
    const std::uint64_t mixed =
        spread(from[t.near]) * (128 - t.weight) + spread(from[t.far]) * t.weight + kHalf;
    out[j] = gather((mixed >> 7) & 0x00ff00ff00ff00ffull);
  }
}

// Two stretched rows mixed byte by byte, `weight` (1 to 127) 128ths of the way from `a` to `b`, rounded.
void mixRowsNarrow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                   unsigned weight) {
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  using Words = std::uint16_t __attribute__((vector_size(32)));
  const auto wb = static_cast<std::uint16_t>(weight), wa = static_cast<std::uint16_t>(128 - weight);
  std::size_t i = 0;
  for (; i + sizeof(Bytes) <= n; i += sizeof(Bytes)) {
    Bytes va, vb;
    std::memcpy(&va, a + i, sizeof va);
    std::memcpy(&vb, b + i, sizeof vb);
    const Words mixed =
        __builtin_convertvector(va, Words) * wa + __builtin_convertvector(vb, Words) * wb + 64;
    const Bytes vo = __builtin_convertvector(mixed >> 7, Bytes);
    std::memcpy(out + i, &vo, sizeof vo);
  }
  for (; i < n; ++i)
    out[i] = static_cast<std::uint8_t>((std::uint16_t(a[i] * wa) + std::uint16_t(b[i] * wb) + 64) >> 7);
}

#ifdef LJ_STRETCH_WIDE
// The same with AVX2: the bytes of the two rows interleaved, each pair multiplied by the two weights and
// added in one instruction, 32 bytes at a time.
__attribute__((target("avx2"))) void mixRowsWide(const std::uint8_t* a, const std::uint8_t* b,
                                                 std::uint8_t* out, std::size_t n, unsigned weight) {
  const __m256i weights = _mm256_set1_epi16(static_cast<short>((weight << 8) | (128 - weight)));
  const __m256i half = _mm256_set1_epi16(64);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), weights);
    const __m256i high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), weights);
    const __m256i mixed = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(low, half), 7),
                                              _mm256_srli_epi16(_mm256_add_epi16(high, half), 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
  }
  mixRowsNarrow(a + i, b + i, out + i, n - i, weight);
}

// Eight columns at a time where their samples lie within eight source pixels: those eight loaded at once,
// each column's two picked out of them, interleaved and weighed as the rows are.
// `blocks` has a block for each whole eight columns, or none at all.
__attribute__((target("avx2"))) void stretchRowWide(const std::uint32_t* from,
                                                    const std::vector<BilinearStretch::Tap>& columns,
                                                    const std::vector<BilinearStretch::Block>& blocks,
                                                    std::uint32_t* out) {
  const __m256i half = _mm256_set1_epi16(64);
  const std::size_t whole = blocks.size();
  for (std::size_t g = 0; g < whole; ++g) {
    const BilinearStretch::Block& block = blocks[g];
    if (block.base < 0) {
      stretchColumns(from, columns.data(), out, g * 8, g * 8 + 8);
      continue;
    }
    const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + block.base));
    const __m256i nearPixels = _mm256_permutevar8x32_epi32(
        eight, _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(block.near))));
    const __m256i farPixels = _mm256_permutevar8x32_epi32(
        eight, _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(block.far))));
    const __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(nearPixels, farPixels),
                                             _mm256_load_si256(reinterpret_cast<const __m256i*>(block.low)));
    const __m256i high =
        _mm256_maddubs_epi16(_mm256_unpackhi_epi8(nearPixels, farPixels),
                             _mm256_load_si256(reinterpret_cast<const __m256i*>(block.high)));
    const __m256i mixed = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(low, half), 7),
                                              _mm256_srli_epi16(_mm256_add_epi16(high, half), 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + g * 8), mixed);
  }
  stretchColumns(from, columns.data(), out, whole * 8, columns.size());
}

bool hasWideVectors() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

void stretchRow(const std::uint32_t* from, const std::vector<BilinearStretch::Tap>& columns,
                const std::vector<BilinearStretch::Block>& blocks, std::uint32_t* out) {
#ifdef LJ_STRETCH_WIDE
  if (hasWideVectors()) return stretchRowWide(from, columns, blocks, out);
#endif
  (void)blocks;
  stretchColumns(from, columns.data(), out, 0, columns.size());
}

void mixRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
             unsigned weight) {
#ifdef LJ_STRETCH_WIDE
  if (hasWideVectors()) return mixRowsWide(a, b, out, n, weight);
#endif
  mixRowsNarrow(a, b, out, n, weight);
}

// The stretched source rows a thread is working from: consecutive destination rows mostly read the same two.
struct StretchedRows {
  int index[2]{-1, -1};
  std::vector<std::uint32_t> pixels[2];

  const std::uint32_t* get(const PixelSpan& from, const std::vector<BilinearStretch::Tap>& columns,
                           const std::vector<BilinearStretch::Block>& blocks, int row, int keep) {
    for (int s = 0; s < 2; ++s)
      if (index[s] == row) return pixels[s].data();
    const int slot = index[0] == keep ? 1 : 0;
    pixels[slot].resize(columns.size());
    stretchRow(from.row(row), columns, blocks, pixels[slot].data());
    index[slot] = row;
    return pixels[slot].data();
  }
};

}  // namespace

BilinearStretch::Tap BilinearStretch::tapFor(int at, int start, int length, int fromLength) {
  // The centre of the pixel in the picture's pixels, in the filter's fixed point (16 bits of fraction), less
  // half a pixel: the sample lies between the two pixels whose centres surround it.
  const double centre = (at + 0.5 - start) * fromLength / length;
  const std::int64_t fixed = std::llround(centre * 65536.0) - 32768;
  const std::int64_t whole = fixed >> 16;
  Tap tap;
  tap.near = static_cast<int>(std::clamp<std::int64_t>(whole, 0, fromLength - 1));
  tap.far = static_cast<int>(std::clamp<std::int64_t>(whole + 1, 0, fromLength - 1));
  tap.weight = tap.near == tap.far ? 0 : static_cast<unsigned>((fixed >> 9) & 0x7f);
  return tap;
}

std::shared_ptr<const BilinearStretch> BilinearStretch::kept(int fromWidth, int fromHeight,
                                                             const PixelRect& area, const PixelRect& clip) {
  // Two: a clip of two rectangles stretches twice a frame.
  static std::shared_ptr<const BilinearStretch> last[2];
  auto same = [&](const PixelRect& a, const PixelRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  for (auto& one : last)
    if (one && one->fromWidth_ == fromWidth && one->fromHeight_ == fromHeight && same(one->area_, area) &&
        same(one->clip_, clip))
      return one;
  last[1] = std::move(last[0]);
  last[0] = std::make_shared<const BilinearStretch>(fromWidth, fromHeight, area, clip);
  return last[0];
}

BilinearStretch::BilinearStretch(int fromWidth, int fromHeight, const PixelRect& area, const PixelRect& clip)
    : fromWidth_(fromWidth), fromHeight_(fromHeight), area_(area), clip_(clip) {
  if (fromWidth <= 0 || fromHeight <= 0 || area.isEmpty() || clip.isEmpty()) {
    clip_ = {};
    return;
  }
  columns_.reserve(clip.width);
  for (int x = clip.x; x < clip.x + clip.width; ++x)
    columns_.push_back(tapFor(x, area.x, area.width, fromWidth));
  // Blocks of eight columns whose samples lie within eight source pixels, for the wide loop.
  if (fromWidth >= 8)
    for (std::size_t g = 0; g + 8 <= columns_.size(); g += 8) {
      Block block;
      block.base = std::min(columns_[g].near, fromWidth - 8);
      for (int k = 0; k < 8; ++k) {
        const Tap& t = columns_[g + k];
        if (t.near < block.base || t.far >= block.base + 8) {
          block.base = -1;
          break;
        }
        block.near[k] = static_cast<std::uint8_t>(t.near - block.base);
        // A column on a source pixel is half of it and half of itself: 128 does not fit the weights' bytes.
        block.far[k] = static_cast<std::uint8_t>((t.weight ? t.far : t.near) - block.base);
        const int wb = t.weight ? int(t.weight) : 64, wa = 128 - wb;
        // The interleaved bytes of columns 0, 1, 4, 5 lie in the low halves, of 2, 3, 6, 7 in the high.
        std::int8_t* weights = (k & 2) ? block.high : block.low;
        const int at = ((k & 4) ? 16 : 0) + (k & 1) * 8;
        for (int c = 0; c < 4; ++c) {
          weights[at + 2 * c] = static_cast<std::int8_t>(wa);
          weights[at + 2 * c + 1] = static_cast<std::int8_t>(wb);
        }
      }
      blocks_.push_back(block);
    }
  rows_.reserve(clip.height);
  for (int y = clip.y; y < clip.y + clip.height; ++y)
    rows_.push_back(tapFor(y, area.y, area.height, fromHeight));
}

void BilinearStretch::paint(const PixelSpan& from, const PixelSpan& to, int first, int end) const {
  thread_local StretchedRows stretched;
  stretched.index[0] = stretched.index[1] = -1;
  const std::size_t bytes = columns_.size() * 4;
  for (int y = std::max(first, 0); y < std::min(end, clip_.height); ++y) {
    const Tap& t = rows_[y];
    auto* out = reinterpret_cast<std::uint8_t*>(to.row(clip_.y + y) + clip_.x);
    const std::uint32_t* a = stretched.get(from, columns_, blocks_, t.near, t.far);
    if (t.weight == 0) {
      std::memcpy(out, a, bytes);
      continue;
    }
    const std::uint32_t* b = stretched.get(from, columns_, blocks_, t.far, t.near);
    mixRows(reinterpret_cast<const std::uint8_t*>(a), reinterpret_cast<const std::uint8_t*>(b), out, bytes,
            t.weight);
  }
}

bool allOpaque(const PixelSpan& span) {
  std::uint32_t all = 0xff000000u;
  for (int y = 0; y < span.height; ++y) {
    const std::uint32_t* row = span.row(y);
    for (int x = 0; x < span.width; ++x) all &= row[x];
  }
  return (all & 0xff000000u) == 0xff000000u;
}

}  // namespace host
