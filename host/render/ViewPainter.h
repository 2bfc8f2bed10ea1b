// Draws a view and everything it holds onto a cairo context, as the toolkit's layers show it: frames and
// transforms, alpha, backgrounds, rounded corners and borders, clipping, blur filters, blur-effect views over
// what lies beneath them, labels, images, and rasterised layers from the raster cache.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/View.h"
#include "render/BackdropCache.h"
#include "render/Blur.h"
#include "render/Surfaces.h"

namespace host {

class ViewPainter {
 public:
  // Draws onto `cr`, whose target is `base` or a group pushed over it. `beneath` stands for the pixels that
  // `base` holds now (see HomePainter::paint), or is 0 when nothing is known of them.
  ViewPainter(cairo_t* cr, cairo_surface_t* base, std::uint64_t beneath = 0);
  ViewPainter(const ViewPainter&) = delete;
  ViewPainter& operator=(const ViewPainter&) = delete;

  void drawView(const ljp::View& view);

  // Starts making, on the render worker, the backdrop that a blur-effect view over the whole screen asks for
  // when only `picture` lies beneath it, painted at its own size: `beneath` stands for those pixels and
  // `scale` is the frame's pixels per point. The frame then finds it made (BackdropCache::expect). `picture`
  // is an ARGB32 or RGB24 image surface whose pixels must not change until the cache has it.
  static void prepareScreenBackdrop(cairo_surface_t* picture, std::uint64_t beneath, double scale);

 private:
  static double filterBlurRadius(const ljp::Layer& layer);
  static PixelRect surfacePixels(cairo_surface_t* surface, const PixelRect& deviceRect, PixelRect* inDevice);
  static bool isImage(cairo_surface_t* surface);
  void blurGroup(const ljp::Rect& bounds, double radius);
  // Every drawing onto the base itself says so, for the number that stands for its pixels no longer does.
  void drewOnBase();
  void drawBackdrop(const ljp::EffectView& view);
  std::optional<BackdropCache::PaintKey> paintKeyFor(const ljp::EffectView& view,
                                                     const BackdropCache::Key& backdrop);
  SurfacePtr gatherBackdrop(const PixelRect& area, int sw, int sh, double reducedSigma);
  static BackdropCache::Key backdropKey(std::uint64_t beneath, const PixelRect& area, double sigma);
  static SurfacePtr blurredReduction(const PixelSpan& pixels, bool opaque, int sw, int sh,
                                     double reducedSigma);
  PixelRect paintBackdrop(const ljp::EffectView& view, cairo_surface_t* backdrop, const PixelRect& area,
                          const BackdropCache::Key& key);
  void drawImage(const ljp::ImageView& view);

  cairo_t* cr_;
  cairo_surface_t* base_;
  std::uint64_t beneath_;
  // The targets of the groups open now, outermost first.
  std::vector<cairo_surface_t*> groups_;
};

}  // namespace host
