// Blur and saturation on plain 32-bit pixel arrays (cairo's premultiplied ARGB32 words), free of any drawing
// library so that they can be tested on arrays of numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

// A rectangle of whole pixels.
struct PixelRect {
  int x{0}, y{0}, width{0}, height{0};
  bool isEmpty() const { return width <= 0 || height <= 0; }
  PixelRect intersect(const PixelRect& o) const {
    int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    int x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  PixelRect outset(int d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
};

// A view of `width` by `height` 32-bit pixels whose rows lie `stride` bytes apart.
struct PixelSpan {
  std::uint8_t* data{nullptr};
  int stride{0};
  int width{0}, height{0};
  std::uint32_t* row(int y) const { return reinterpret_cast<std::uint32_t*>(data + y * stride); }
};

// A Gaussian blur of standard deviation `sigma` pixels in place, each of the four bytes of a pixel on its
// own, with the edge pixels repeated beyond the span so that the edges keep their full strength. Below half a
// pixel nothing changes.
void gaussianBlur(const PixelSpan& span, double sigma);

// gaussianBlur in stages that threads may share: a stage's blocks each run once, by any thread, and a stage
// starts only once the one before is whole. Run in order on one thread, it is gaussianBlur. `turned` is its
// working memory, `span`'s size turned about the diagonal (height by width pixels).
class StagedBlur {
 public:
  StagedBlur(const PixelSpan& span, double sigma, const PixelSpan& turned);
  static constexpr int kStages = 4;
  // How many blocks `stage` has; none at all when nothing is to be blurred.
  int blocks(int stage) const;
  void run(int stage, int block) const;

 private:
  static constexpr int kPasses = 3;
  PixelSpan span_, turned_;
  int radii_[kPasses]{};
  bool blurs_{false};
};

// Makes `to` the smaller picture of `from`: each of its pixels is the mean of the part of `from` it covers,
// pixels partly covered counting for the part, each byte on its own (for premultiplied pixels that is the
// right mean). `to` must not be larger than `from` either way.
void reduce(const PixelSpan& from, const PixelSpan& to);

// reduce() from one size to another, what each reduced pixel covers worked out once, made some rows at a
// time: threads may each make some of the rows.
class Reduction {
 public:
  Reduction(int fromWidth, int fromHeight, int toWidth, int toHeight);
  // The last one asked for of these sizes, kept: a resident host reduces the same screen at every showing,
  // and the covers' memory, new to the process after it gave its free memory back, costs more to touch
  // than to work out. For one thread at a time.
  static std::shared_ptr<const Reduction> kept(int fromWidth, int fromHeight, int toWidth, int toHeight);
  // Rows [first, end) of `to`, as reduce() makes them; the spans have the sizes the reduction was made for.
  void rows(const PixelSpan& from, const PixelSpan& to, int first, int end) const;

  // The source pixels that a pixel of a reduced line covers: from `first` on, each with its share of a
  // source pixel in 256ths.
  struct Cover {
    int first{0};
    std::vector<std::uint32_t> shares;
  };

 private:
  int fromWidth_, fromHeight_, toWidth_, toHeight_;
  std::vector<Cover> columns_, rows_;
  // How many whole source pixels each reduced pixel covers across, when that is the same for all; else 0.
  int wholeColumns_{0};
};

// Raises the saturation of premultiplied ARGB pixels by `amount`, keeping each one's luminance and alpha.
void saturate(const PixelSpan& span, double amount);

}  // namespace host
