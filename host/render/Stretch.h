// A small picture stretched over a larger rectangle, as cairo paints it with its bilinear filter and the
// picture's edges padded outwards, on plain 32-bit pixel arrays. The overlay's blurred background is a fifth
// of the screen's size and is stretched over the whole screen each time the overlay shows: done here in two
// passes, along the picture's rows and then down the columns, in the processor's vector instructions (AVX2
// where it has them), about ten times faster than the general filter. The weights are cairo's, in 128ths;
// each pass rounds where cairo truncates once, a unit or two apart.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/Blur.h"

namespace host {

class BilinearStretch {
 public:
  // A picture of `fromWidth` by `fromHeight` pixels stretched over `area`, painted inside `clip` (both in the
  // destination's pixels; `clip` may reach beyond `area`, where the picture's edges go on).
  BilinearStretch(int fromWidth, int fromHeight, const PixelRect& area, const PixelRect& clip);
  // The last ones asked for with these, kept: a resident host stretches the same backdrop over the same
  // screen at every showing, and the taps' memory, new to the process after it gave its free memory back,
  // costs more to touch than to work out. For one thread at a time.
  static std::shared_ptr<const BilinearStretch> kept(int fromWidth, int fromHeight, const PixelRect& area,
                                                     const PixelRect& clip);

  // Writes rows [first, end) of the clip (counted from its top) into `to`, which holds the clip: the
  // picture's pixels take the place of what was there, which for an opaque picture is what painting it over
  // them does. Threads may each write some of the rows.
  void paint(const PixelSpan& from, const PixelSpan& to, int first, int end) const;

  int rows() const { return clip_.height; }

  // Where one destination pixel's column or row samples the picture: between source pixels `near` and
  // `far` (the same one at an edge), `weight` 128ths of the way to `far`.
  struct Tap {
    int near{0}, far{0};
    unsigned weight{0};
  };
  // What cairo's bilinear filter samples for destination pixel `at` (its centre is at + 0.5) of a line of
  // `fromLength` source pixels stretched over [start, start + length).
  static Tap tapFor(int at, int start, int length, int fromLength);

  // Eight columns in a row whose samples all lie in the eight source pixels from `base` on (-1 when they do
  // not): where in those eight each column's two are, and their weights as the wide loop multiplies them.
  struct Block {
    alignas(32) std::int8_t low[32]{};
    alignas(32) std::int8_t high[32]{};
    int base{-1};
    std::uint8_t near[8]{}, far[8]{};
  };

 private:
  int fromWidth_{0}, fromHeight_{0};
  PixelRect area_, clip_;
  std::vector<Tap> columns_, rows_;
  std::vector<Block> blocks_;
};

// Whether every pixel of `span` has its alpha at full.
bool allOpaque(const PixelSpan& span);

}  // namespace host
