#include "render/ImageSurfaceCache.h"

namespace host {

ImageSurfaceCache& ImageSurfaceCache::shared() {
  static ImageSurfaceCache cache;
  return cache;
}

// A deferred image whose pixels were let go (see Image) lets its surface go too, so that the surfaces stay
// within the same budget as the pixels.
void ImageSurfaceCache::dropUnused() {
  std::erase_if(entries_, [](const auto& entry) {
    auto image = entry.second.image.lock();
    return !image || !image->hasPixels();
  });
}

ImageSurfaceCache::Entry& ImageSurfaceCache::entryFor(const std::shared_ptr<const ljp::Image>& image) {
  auto it = entries_.find(image.get());
  // A dead image's address may have been reused by a new one.
  if (it != entries_.end() && it->second.image.lock() == image &&
      it->second.generation == image->generation())
    return it->second;
  Entry& entry = entries_[image.get()];
  entry = Entry{image, surfaceFromImage(*image), ++lastSerial_, image->generation()};
  return entry;
}

}  // namespace host
