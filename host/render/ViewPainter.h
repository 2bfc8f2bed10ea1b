// Draws a view and everything it holds onto a cairo context, as the toolkit's layers show it: frames and
// transforms, alpha, backgrounds, rounded corners and borders, clipping, blur filters, blur-effect views over
// what lies beneath them, labels, images, and rasterised layers from the raster cache.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/View.h"
#include "render/BackdropCache.h"
#include "render/Blur.h"
#include "render/Shapes.h"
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

  // The backdrop of a blur-effect view covering the whole screen, made ahead of the frame from a picture of
  // the display that alone lies beneath it, on any thread: the picture reduced into `reduced` (reduce(), or
  // a Reduction some rows at a time), then blurred and saturated, all at once (finish()) or in stages.
  struct ScreenBackdrop {
    BackdropCache::Key key;
    SurfacePtr surface;
    PixelSpan reduced;
    // The blur's working memory, and the blur and saturation in stages that threads may share
    // (SharedStages): items(stage) of each, then made().
    SurfacePtr turned;
    std::optional<StagedBlur> blur;
    static constexpr int kStages = StagedBlur::kStages + 1;
    int items(int stage) const;
    void run(int stage, int item);
    SurfacePtr made();
    // Every stage on this thread; with `opaque` (a picture whose top bytes are not alpha) the reduced
    // picture is made opaque first.
    SurfacePtr finish(bool opaque);
  };
  // The backdrop for a picture of `width` by `height` pixels that `beneath` stands for, in a frame of `scale`
  // pixels per point, as drawBackdrop will look for it; nullptr when it cannot be made.
  static std::unique_ptr<ScreenBackdrop> screenBackdrop(int width, int height, std::uint64_t beneath,
                                                        double scale);

 private:
  // A fill or a backdrop painting this large is split between the processors.
  static constexpr std::int64_t kSplitPixels = 1 << 18;
  // The clip as rectangles of whole device pixels, where it is one.
  static bool wholePixelClip(cairo_t* cr, std::vector<cairo_rectangle_t>* out);
  static double filterBlurRadius(const ljp::Layer& layer);
  static PixelRect surfacePixels(cairo_surface_t* surface, const PixelRect& deviceRect, PixelRect* inDevice);
  static bool isImage(cairo_surface_t* surface);
  void blurGroup(const ljp::Rect& bounds, double radius);
  // Every drawing onto the base itself says so, for the number that stands for its pixels no longer does.
  void drewOnBase();
  void drawBackdrop(const ljp::EffectView& view);
  // The clip a background is filled in, for a band of the fill to set again: the clip around the view (when
  // `whole`, rectangles of whole pixels) and the view's own rounded bounds, when it clips to them.
  struct BandClip {
    bool whole{false};
    std::vector<cairo_rectangle_t> rectangles;
    PathPtr own;
  };
  void fillBackground(const ljp::Rect& bounds, double radius, const ljp::Color& color, const BandClip& clip);
  bool straightOntoBase() const;
  PixelRect onBase();
  void drawInBands(const PixelRect& region, const std::vector<cairo_rectangle_t>& clip,
                   const std::function<void(cairo_t*)>& draw);
  std::optional<BackdropCache::PaintKey> paintKeyFor(const ljp::EffectView& view,
                                                     const BackdropCache::Key& backdrop);
  SurfacePtr gatherBackdrop(const PixelRect& area, int sw, int sh, double reducedSigma);
  static BackdropCache::Key backdropKey(std::uint64_t beneath, const PixelRect& area, double sigma);
  static SurfacePtr blurredReduction(const PixelSpan& pixels, int sw, int sh, double reducedSigma);
  static void finishBackdrop(const PixelSpan& reduced, double reducedSigma);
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
