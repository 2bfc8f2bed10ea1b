#include "render/BackdropCache.h"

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

}  // namespace host
