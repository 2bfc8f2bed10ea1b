// The blurred backdrops of blur-effect views, kept while what lies beneath them stays the same, so that a
// frame in which only the overlay's lists change does not gather and blur the whole screen again.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <future>
#include <list>
#include <optional>
#include <vector>

#include "render/Blur.h"
#include "render/Surfaces.h"

namespace host {

class BackdropCache {
 public:
  // Everything that decides a backdrop: the number that stands for the pixels beneath it (see
  // HomePainter::paint), the device pixels it gathers, the size of the reduced copy and the blur's radius.
  struct Key {
    std::uint64_t beneath{0};
    PixelRect area;
    int reducedWidth{0}, reducedHeight{0};
    double sigma{0};
    bool operator==(const Key& o) const {
      return beneath == o.beneath && area.x == o.area.x && area.y == o.area.y && area.width == o.area.width &&
             area.height == o.area.height && reducedWidth == o.reducedWidth &&
             reducedHeight == o.reducedHeight && sigma == o.sigma;
    }
  };

  // Everything that decides what painting a backdrop does to the pixels beneath it: the backdrop, the
  // view's matrix, bounds, corner radius and style, and the clip it is painted in, as rectangles of device
  // pixels.
  struct PaintKey {
    Key backdrop;
    std::array<double, 6> matrix{};
    std::array<double, 4> bounds{};
    double radius{0};
    int style{0};
    std::vector<double> clip;
    bool operator==(const PaintKey&) const = default;
  };
  // The pixels of the base inside `region` once a backdrop was painted over them.
  struct Painted {
    PixelRect region;
    SurfacePtr pixels;
  };

  static constexpr std::size_t kCapacity = 4;
  static constexpr std::size_t kPaintedCapacity = 1;

  static BackdropCache& shared();

  // The backdrop kept for `key`, or nullptr. One still being made for that key is waited for.
  cairo_surface_t* find(const Key& key);
  void store(const Key& key, SurfacePtr backdrop);
  // A backdrop for `key` that another thread is making: find() takes it once it is made.
  void expect(const Key& key, std::future<SurfacePtr> backdrop);
  // Waits for a backdrop still being made, which may be reading pixels that are about to change.
  void settle();
  const Painted* findPainted(const PaintKey& key);
  // Keeps a copy of the pixels of `base` inside `region`, from the second time the same painting is done on.
  void storePainted(const PaintKey& key, const PixelRect& region, cairo_surface_t* base);
  void clear() {
    settle();
    entries_.clear();
    painted_.clear();
    paintedOnce_.reset();
  }

 private:
  struct Entry {
    Key key;
    SurfacePtr backdrop;
  };
  struct PaintedEntry {
    PaintKey key;
    Painted painted;
  };
  struct Expected {
    Key key;
    std::future<SurfacePtr> backdrop;
  };
  std::list<Entry> entries_;  // most recently used first
  std::optional<Expected> expected_;
  std::list<PaintedEntry> painted_;
  std::optional<PaintKey> paintedOnce_;  // the last painting done, not kept yet
};

}  // namespace host
