// The blurred backdrops of blur-effect views, kept while what lies beneath them stays the same, so that a
// frame in which only the overlay's lists change does not gather and blur the whole screen again.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <list>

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

  static constexpr std::size_t kCapacity = 4;

  static BackdropCache& shared();

  // The backdrop kept for `key`, or nullptr.
  cairo_surface_t* find(const Key& key);
  void store(const Key& key, SurfacePtr backdrop);
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    Key key;
    SurfacePtr backdrop;
  };
  std::list<Entry> entries_;  // most recently used first
};

}  // namespace host
