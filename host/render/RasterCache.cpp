/*
 * Stores rasterised views so that one whose look has not changed can be painted from a picture.
 * signatureOf hashes a view's whole subtree, find gives the stored picture only if that hash still
 * matches, and store copies a freshly drawn group under it. Entries are found by the view's
 * address but hold a weak reference, so the cache does not keep views alive and does not mistake a
 * new view at an old address for the former one.
 */
#include "render/RasterCache.h"

#include <cstring>
#include <string>
#include <typeinfo>

#include "base/Fnv.h"
#include "platform/base/Utf.h"
#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/Label.h"
#include "render/ImageSurfaceCache.h"

namespace host {
namespace {

// A 64-bit FNV-1a hash of what a rasterised view shows.
class Signature {
 public:
  void add(const void* data, std::size_t size) { hash_.add(data, size); }
  void add(double v) { add(&v, sizeof v); }
  void add(std::uint64_t v) { add(&v, sizeof v); }
  void add(bool v) { add(std::uint64_t{v}); }
  // Widened to 64 bits with its sign, so that an int goes through the same overload as the counts.
  void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
  void add(const ljp::Rect& r) {
    for (double v : {r.x(), r.y(), r.width(), r.height()}) add(v);
  }
  void add(const std::optional<ljp::Color>& c) {
    // Whether there is a colour goes in first, so that no colour differs from a fully transparent
    // black.
    add(c.has_value());
    if (c)
      for (double v : {c->r, c->g, c->b, c->a}) add(v);
  }
  void add(const std::string& text) {
    // The length goes in first, so that "ab" then "c" does not hash like "a" then "bc".
    add(std::uint64_t{text.size()});
    add(text.data(), text.size());
  }
  std::uint64_t value() const { return hash_.value(); }

 private:
  Fnv1a64 hash_;
};

// Adds everything that shows in `view` and its subviews; false when what it shows depends on what lies
// beneath it (a blur-effect view), which a stored picture cannot follow. The root's own alpha is applied
// when the picture is painted, so it is left out.
bool signSubtree(const ljp::View& view, Signature& sig, bool root) {
  if (dynamic_cast<const ljp::EffectView*>(&view)) return false;
  sig.add(std::string(typeid(view).name()));
  sig.add(view.isHidden());
  if (!root) sig.add(view.presentationAlpha());
  sig.add(view.bounds());
  for (double v : {view.center().x, view.center().y, view.transform().a, view.transform().b,
                   view.transform().c, view.transform().d, view.transform().tx, view.transform().ty})
    sig.add(v);
  sig.add(view.backgroundColor());
  sig.add(view.clipsToBounds());
  const ljp::Layer& layer = view.layer();
  sig.add(layer.cornerRadius);
  sig.add(layer.borderWidth);
  sig.add(layer.borderColor);
  sig.add(std::uint64_t{layer.filters ? layer.filters->size() : 0});
  if (layer.filters)
    for (const auto& filter : *layer.filters) {
      if (!filter) continue;
      sig.add(filter->type());
      for (const auto& [key, value] : filter->parameters()) {
        sig.add(key);
        sig.add(std::visit([](auto v) { return static_cast<double>(v); }, value));
      }
    }
  if (auto* label = dynamic_cast<const ljp::Label*>(&view)) {
    sig.add(ljp::utf8FromUtf16(label->text()));
    sig.add(label->textColor());
    sig.add(label->textAlignment());
    sig.add(label->adjustsFontSizeToFitWidth());
    sig.add(label->numberOfLines());
    sig.add(label->fontSize());
  }
  if (auto* imageView = dynamic_cast<const ljp::ImageView*>(&view))
    sig.add(imageView->image() ? ImageSurfaceCache::shared().serialFor(imageView->image())
                               : std::uint64_t{0});
  // The count fixes the shape of the tree: a view holding A, which holds B, differs from one
  // holding A and B side by side.
  sig.add(std::uint64_t{view.subviews().size()});
  for (const auto& subview : view.subviews()) {
    sig.add(static_cast<bool>(subview));
    // One blur view at any depth leaves the whole root without a signature.
    if (subview && !signSubtree(*subview, sig, false)) return false;
  }
  return true;
}

}  // namespace

RasterCache& RasterCache::shared() {
  static RasterCache cache;
  return cache;
}

std::optional<std::uint64_t> RasterCache::signatureOf(const ljp::View& view,
                                                      std::initializer_list<double> placement) {
  Signature sig;
  for (double v : placement) sig.add(v);
  if (!signSubtree(view, sig, true)) return std::nullopt;
  return sig.value();
}

const RasterCache::Entry* RasterCache::find(const ljp::View& view, std::uint64_t signature) const {
  auto it = entries_.find(&view);
  if (it == entries_.end() || it->second.signature != signature) return nullptr;
  // A view at the same address may be a new one, so the weak reference must still lead to this
  // very view.
  if (it->second.view.lock().get() != &view) return nullptr;
  return &it->second;
}

void RasterCache::store(const ljp::View& view, std::uint64_t signature, cairo_surface_t* group) {
  SurfacePtr copy =
      copyPixels(group, {0, 0, cairo_image_surface_get_width(group), cairo_image_surface_get_height(group)});
  // If the copy fails, an earlier entry stays, still under its own signature.
  if (!copy) return;
  Entry entry{view.weak_from_this(), signature, std::move(copy)};
  // The group's device offset is kept beside the pixels because it tells where they belong when
  // painted.
  cairo_surface_get_device_offset(group, &entry.offsetX, &entry.offsetY);
  // Each view has one entry, so a new signature replaces the old picture.
  entries_[&view] = std::move(entry);
}

void RasterCache::dropUnused() {
  // Only entries of destroyed views go; an outdated picture of a living view stays until store
  // replaces it.
  std::erase_if(entries_, [](const auto& entry) { return entry.second.view.expired(); });
}

}  // namespace host
