#include "render/BackdropCache.h"

#include <cstring>

namespace host {

BackdropCache& BackdropCache::shared() {
  static BackdropCache cache;
  return cache;
}

cairo_surface_t* BackdropCache::find(const Key& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->key == key) {
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().backdrop.get();
    }
  return nullptr;
}

void BackdropCache::store(const Key& key, SurfacePtr backdrop) {
  if (key.beneath == 0 || !backdrop) return;
  entries_.push_front({key, std::move(backdrop)});
  if (entries_.size() > kCapacity) entries_.pop_back();
}

const BackdropCache::Painted* BackdropCache::findPainted(const PaintKey& key) {
  for (auto it = painted_.begin(); it != painted_.end(); ++it)
    if (it->key == key) {
      painted_.splice(painted_.begin(), painted_, it);
      return &painted_.front().painted;
    }
  return nullptr;
}

void BackdropCache::storePainted(const PaintKey& key, const PixelRect& region, cairo_surface_t* base) {
  if (key.backdrop.beneath == 0 || region.isEmpty()) return;
  SurfacePtr copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, region.width, region.height));
  if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_flush(base);
  cairo_surface_flush(copy.get());
  const PixelSpan from = spanOf(base, region), to = spanOf(copy.get(), {0, 0, region.width, region.height});
  for (int y = 0; y < region.height; ++y) std::memcpy(to.row(y), from.row(y), std::size_t(region.width) * 4);
  cairo_surface_mark_dirty(copy.get());
  painted_.push_front({key, {region, std::move(copy)}});
  if (painted_.size() > kPaintedCapacity) painted_.pop_back();
}

}  // namespace host
