/*
 * Keeps finished label layouts in order of last use, so that a label drawn again unchanged is not
 * laid out again. The list owns the layouts and the map finds their places in it, so both must
 * change together. Pango contexts are kept beside them, one for each matrix and kind of target.
 */
#include "render/TextLayoutCache.h"

#include <bit>
#include <cstdint>
#include <functional>

#include "render/Text.h"

namespace host {

TextLayoutCache& TextLayoutCache::shared() {
  static TextLayoutCache cache;
  return cache;
}

TextLayoutCache::~TextLayoutCache() {
  clear();
}

std::size_t TextLayoutCache::KeyHash::operator()(const Key& key) const {
  std::size_t hash = std::hash<std::u16string>()(key.text);
  auto mix = [&hash](std::uint64_t v) { hash = (hash ^ v) * 1099511628211ull; };
  for (double v : {key.size, key.width, key.height, key.xx, key.yx, key.xy, key.yy})
    mix(std::bit_cast<std::uint64_t>(v));
  mix(static_cast<std::uint64_t>(key.lines));
  // The shift leaves the lowest bit free for the shrink flag, so the two cannot overlap.
  mix(static_cast<std::uint64_t>(key.alignment) << 1 | std::uint64_t{key.shrinks});
  mix(static_cast<std::uint64_t>(key.target));
  return hash;
}

const TextLayoutCache::Placed& TextLayoutCache::find(cairo_t* cr, Key key, Maker make) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // The matrix's offset is left out: a label that only moved finds its layout again, while a
  // scaled or turned one gets a new one.
  key.xx = m.xx, key.yx = m.yx, key.xy = m.xy, key.yy = m.yy;
  key.target = static_cast<int>(cairo_surface_get_type(cairo_get_target(cr)));
  if (auto found = entries_.find(key); found != entries_.end()) {
    // Moves the entry to the front without invalidating the iterators in the map.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->placed;
  }
  // Must come before the new entry is added, since it may clear the whole cache.
  PangoContext* context = contextFor(cr, key);
  order_.push_front(Entry{key, make(context, key)});
  entries_.emplace(std::move(key), order_.begin());
  if (order_.size() > kCapacity) {
    // The key lives in the list's last entry, so the map lets go of it before that entry is
    // removed.
    entries_.erase(order_.back().key);
    if (order_.back().placed.layout) g_object_unref(order_.back().placed.layout);
    order_.pop_back();
  }
  // Points into the list, so it holds only until a later call evicts the entry or clears the
  // cache.
  return order_.front().placed;
}

void TextLayoutCache::clear() {
  entries_.clear();
  for (Entry& entry : order_)
    if (entry.placed.layout) g_object_unref(entry.placed.layout);
  order_.clear();
  for (Context& context : contexts_) g_object_unref(context.context);
  contexts_.clear();
}

PangoContext* TextLayoutCache::contextFor(cairo_t* cr, const Key& key) {
  for (const Context& context : contexts_)
    if (context.xx == key.xx && context.yx == key.yx && context.xy == key.xy && context.yy == key.yy &&
        context.target == key.target)
      return context.context;
  // Turned and scaled screens are few; a drawing that meets more starts the cache afresh.
  if (contexts_.size() >= kContexts) clear();
  contexts_.push_back({key.xx, key.yx, key.xy, key.yy, key.target, createTextContext(cr)});
  return contexts_.back().context;
}

}  // namespace host
