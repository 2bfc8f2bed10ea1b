// The pictures of views whose layers ask to be rasterised: drawn once, then reused while neither they nor
// where they land on the screen change. The legacy background's blurred snapshot is the view that needs it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/toolkit/View.h"
#include "render/Surfaces.h"

namespace host {

class RasterCache {
 public:
  struct Entry {
    std::weak_ptr<const ljp::Object> view;
    std::uint64_t signature{0};
    SurfacePtr pixels;
    double offsetX{0}, offsetY{0};  // the pixels' device offset, as cairo gave the group
  };

  static RasterCache& shared();

  // A hash of everything that shows in `view` and its subviews and of `placement` (where it lands on the
  // screen); none when what it shows depends on what lies beneath it (a blur-effect view), which a stored
  // picture cannot follow. The view's own alpha is applied when the picture is painted, so it is left out.
  static std::optional<std::uint64_t> signatureOf(const ljp::View& view,
                                                  std::initializer_list<double> placement);

  const Entry* find(const ljp::View& view, std::uint64_t signature) const;
  void store(const ljp::View& view, std::uint64_t signature, cairo_surface_t* group);
  void dropUnused();
  void clear() { entries_.clear(); }

 private:
  std::unordered_map<const ljp::View*, Entry> entries_;
};

}  // namespace host
