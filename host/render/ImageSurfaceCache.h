// Cairo surfaces of the platform's images, converted once and kept while each image lives.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/toolkit/Image.h"
#include "render/Surfaces.h"

namespace host {

// Images are immutable but for a deferred image's stand-in pixels, which a new generation replaces (see
// Image::refresh), so each is converted once per generation; the interactive window draws the same icons many
// times a second.
class ImageSurfaceCache {
 public:
  static ImageSurfaceCache& shared();

  cairo_surface_t* surfaceFor(const std::shared_ptr<const ljp::Image>& image) {
    return entryFor(image).surface.get();
  }
  // A number that no other image that ever passed through the cache has.
  std::uint64_t serialFor(const std::shared_ptr<const ljp::Image>& image) { return entryFor(image).serial; }
  void dropUnused();
  // Every surface goes; the serials of the images seen stay unique.
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    std::weak_ptr<const ljp::Image> image;
    SurfacePtr surface;
    std::uint64_t serial{0};
    std::uint64_t generation{0};  // the image's, when its surface was made
  };
  Entry& entryFor(const std::shared_ptr<const ljp::Image>& image);

  std::unordered_map<const ljp::Image*, Entry> entries_;
  std::uint64_t lastSerial_{0};
};

}  // namespace host
