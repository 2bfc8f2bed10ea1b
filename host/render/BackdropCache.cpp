#include "render/BackdropCache.h"

#include "render/RenderWorker.h"

namespace host {

BackdropCache& BackdropCache::shared() {
  static BackdropCache cache;
  return cache;
}

cairo_surface_t* BackdropCache::find(const Key& key) {
  if (expected_ && expected_->key == key) settle();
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

void BackdropCache::expect(const Key& key, std::future<SurfacePtr> backdrop) {
  settle();
  expected_ = Expected{key, std::move(backdrop)};
}

void BackdropCache::settle() {
  if (!expected_) return;
  SurfacePtr made = RenderWorker::await(expected_->backdrop);
  const Key key = expected_->key;
  expected_.reset();
  store(key, std::move(made));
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
  // The first time a painting is done it is only noted: a frame that is not followed by the same painting,
  // such as the first frame of a resident showing, does not pay for a full-screen copy it would never use.
  if (paintedOnce_ != key) {
    paintedOnce_ = key;
    return;
  }
  SurfacePtr copy = copyPixels(base, region);
  if (!copy) return;
  painted_.push_front({key, {region, std::move(copy)}});
  if (painted_.size() > kPaintedCapacity) painted_.pop_back();
}

}  // namespace host
