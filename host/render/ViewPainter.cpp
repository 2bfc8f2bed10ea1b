#include "render/ViewPainter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <variant>
#include <vector>

#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/Label.h"
#include "render/BackdropCache.h"
#include "render/ImageSurfaceCache.h"
#include "render/RasterCache.h"
#include "render/RenderWorker.h"
#include "render/Shapes.h"
#include "render/Surfaces.h"
#include "render/Text.h"

namespace host {

// The clip as rectangles of whole device pixels, where it is one.
bool ViewPainter::wholePixelClip(cairo_t* cr, std::vector<cairo_rectangle_t>* out) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
  cairo_restore(cr);
  bool whole = clip->status == CAIRO_STATUS_SUCCESS;
  for (int i = 0; whole && i < clip->num_rectangles; ++i) {
    const cairo_rectangle_t& r = clip->rectangles[i];
    whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
            r.height == std::floor(r.height);
    out->push_back(r);
  }
  cairo_rectangle_list_destroy(clip);
  return whole;
}

ViewPainter::ViewPainter(cairo_t* cr, cairo_surface_t* base, std::uint64_t beneath)
    : cr_(cr), base_(base), beneath_(beneath) {}

void ViewPainter::drawView(const ljp::View& view) {
  if (view.isHidden()) return;
  const double alpha = std::clamp(view.presentationAlpha(), 0.0, 1.0);
  if (alpha <= 0) return;
  const ljp::Rect bounds = view.bounds();
  // The view's space maps to its superview's through the transform about its centre.
  const ljp::Point center = view.center();
  const ljp::AffineTransform& t = view.transform();
  cairo_matrix_t local, turn, place, ctm, full;
  cairo_matrix_init_translate(&local, -bounds.midX(), -bounds.midY());
  cairo_matrix_init(&turn, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_matrix_multiply(&local, &local, &turn);
  cairo_matrix_init_translate(&place, center.x, center.y);
  cairo_matrix_multiply(&local, &local, &place);
  cairo_get_matrix(cr_, &ctm);
  cairo_matrix_multiply(&full, &local, &ctm);
  // A view squashed flat shows nothing. Geometry that is not a number, or a matrix that cairo would refuse
  // (its own test is the determinant's), would put the context into an error state that ends all drawing,
  // so such a view is left out too.
  const double determinant = full.xx * full.yy - full.yx * full.xy;
  const double entries[] = {full.x0, full.y0, bounds.width(), bounds.height()};
  if (!std::isfinite(determinant) || determinant == 0 ||
      !std::all_of(std::begin(entries), std::end(entries), [](double v) { return std::isfinite(v); }))
    return;

  cairo_save(cr_);
  cairo_set_matrix(cr_, &full);

  const ljp::Layer& layer = view.layer();
  const double blurRadius = filterBlurRadius(layer);
  // A large background is filled in bands, each clipped as the whole is.
  BandClip bandClip;
  const auto& background = view.backgroundColor();
  const bool fills = background && background->a > 0;
  const bool large = fills && groups_.empty() &&
                     std::fabs(determinant * bounds.width() * bounds.height()) >= double(kSplitPixels) &&
                     RenderWorker::shared().parallel();
  if (large) bandClip.whole = wholePixelClip(cr_, &bandClip.rectangles);
  if (view.clipsToBounds() || blurRadius > 0) {
    roundedRectangle(cr_, bounds, view.clipsToBounds() ? layer.cornerRadius : 0);
    if (large) bandClip.own = devicePath(cr_);
    cairo_clip(cr_);
  }
  double clipX0, clipY0, clipX1, clipY1;
  cairo_clip_extents(cr_, &clipX0, &clipY0, &clipX1, &clipY1);
  if (clipX1 <= clipX0 || clipY1 <= clipY0) {
    cairo_restore(cr_);
    return;
  }

  std::uint64_t signature = 0;
  bool rasterized = false;
  if (layer.shouldRasterize) {
    const auto sig = RasterCache::signatureOf(
        view, {full.xx, full.yx, full.xy, full.yy, full.x0, full.y0, clipX0, clipY0, clipX1, clipY1});
    rasterized = sig && isImage(cairo_get_group_target(cr_));
    signature = sig.value_or(0);
  }
  if (rasterized) {
    if (const RasterCache::Entry* entry = RasterCache::shared().find(view, signature)) {
      cairo_identity_matrix(cr_);
      cairo_set_source_surface(cr_, entry->pixels.get(), -entry->offsetX, -entry->offsetY);
      cairo_paint_with_alpha(cr_, alpha);
      drewOnBase();
      cairo_restore(cr_);
      return;
    }
  }

  const bool grouped = alpha < 1 || blurRadius > 0 || rasterized;
  if (grouped) {
    cairo_push_group(cr_);
    groups_.push_back(cairo_get_group_target(cr_));
  }

  if (auto* effect = dynamic_cast<const ljp::EffectView*>(&view)) drawBackdrop(*effect);
  if (fills) {
    fillBackground(bounds, layer.cornerRadius, *background, bandClip);
    drewOnBase();
  }
  if (auto* label = dynamic_cast<const ljp::Label*>(&view)) {
    drawLabelText(cr_, *label);
    drewOnBase();
  }
  if (auto* imageView = dynamic_cast<const ljp::ImageView*>(&view)) {
    drawImage(*imageView);
    drewOnBase();
  }

  // A copy, so that the drawing holds every subview it visits.
  const std::vector<std::shared_ptr<ljp::View>> subviews = view.subviews();
  for (const auto& subview : subviews)
    if (subview) drawView(*subview);

  if (layer.borderWidth > 0 && layer.borderColor && layer.borderColor->a > 0) {
    const double w = layer.borderWidth;
    ljp::Rect inner{{bounds.minX() + w / 2, bounds.minY() + w / 2},
                    {std::fabs(bounds.width()) - w, std::fabs(bounds.height()) - w}};
    if (inner.size.width > 0 && inner.size.height > 0) {
      roundedRectangle(cr_, inner, std::max(0.0, layer.cornerRadius - w / 2));
      cairo_set_line_width(cr_, w);
      setColor(cr_, *layer.borderColor);
      cairo_stroke(cr_);
      drewOnBase();
    }
  }

  if (blurRadius > 0) blurGroup(bounds, blurRadius);
  if (rasterized) RasterCache::shared().store(view, signature, groups_.back());
  if (grouped) {
    groups_.pop_back();
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha);
    drewOnBase();
  }
  cairo_restore(cr_);
}

double ViewPainter::filterBlurRadius(const ljp::Layer& layer) {
  if (!layer.filters) return 0;
  double radius = 0;
  for (const auto& filter : *layer.filters) {
    if (!filter || filter->type() != "gaussianBlur") continue;
    double r = 10;  // the filter's own default radius
    for (const auto& [key, value] : filter->parameters())
      if (key == "inputRadius") r = std::visit([](auto v) { return static_cast<double>(v); }, value);
    if (std::isfinite(r)) radius = std::max(radius, r);
  }
  return radius;
}

// The pixels of `surface` that lie under `deviceRect`, clipped to the surface; the rectangle is given in
// device space and the result in the surface's own pixels.
PixelRect ViewPainter::surfacePixels(cairo_surface_t* surface, const PixelRect& deviceRect,
                                     PixelRect* inDevice) {
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(surface, &ox, &oy);
  PixelRect extent{-int(ox), -int(oy), cairo_image_surface_get_width(surface),
                   cairo_image_surface_get_height(surface)};
  PixelRect clipped = deviceRect.intersect(extent);
  if (inDevice) *inDevice = clipped;
  return {clipped.x + int(ox), clipped.y + int(oy), clipped.width, clipped.height};
}

bool ViewPainter::isImage(cairo_surface_t* surface) {
  return cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
         cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
}

// Blurs, in place, what the view has drawn into its group, inside its bounds. The pixels at the edge of the
// bounds are repeated beyond them, so the edges stay hard instead of fading out.
void ViewPainter::blurGroup(const ljp::Rect& bounds, double radius) {
  cairo_surface_t* group = groups_.back();
  if (!isImage(group)) return;
  cairo_surface_flush(group);
  PixelRect area = surfacePixels(group, deviceBox(cr_, bounds), nullptr);
  if (area.isEmpty()) return;
  SurfacePtr pixels = wrapPixels(group, area);
  blurSurface(pixels.get(), radius * deviceScale(cr_));
  cairo_surface_mark_dirty(group);
}

void ViewPainter::drewOnBase() {
  if (groups_.empty()) beneath_ = 0;
}

// A view's background colour filling its rounded bounds. A large fill straight onto the base is drawn in two
// bands of rows at once, one on each processor, each clipped as `clip` says the whole is.
void ViewPainter::fillBackground(const ljp::Rect& bounds, double radius, const ljp::Color& color,
                                 const BandClip& clip) {
  roundedRectangle(cr_, bounds, radius);
  setColor(cr_, color);
  const PixelRect region = clip.whole ? onBase() : PixelRect{};
  if (region.isEmpty()) {
    cairo_fill(cr_);
    return;
  }
  const PathPtr path = devicePath(cr_);
  cairo_new_path(cr_);
  cairo_pattern_t* source = cairo_pattern_reference(cairo_get_source(cr_));
  drawInBands(region, clip.rectangles, [&](cairo_t* cr) {
    if (clip.own) {
      cairo_append_path(cr, clip.own.get());
      cairo_clip(cr);
    }
    cairo_append_path(cr, path.get());
    cairo_set_source(cr, source);
    cairo_fill(cr);
  });
  cairo_pattern_destroy(source);
}

// Whether what is drawn now goes straight onto the base's own pixels: no group open, no device offset.
bool ViewPainter::straightOntoBase() const {
  double baseX = 0, baseY = 0;
  cairo_surface_get_device_offset(base_, &baseX, &baseY);
  return groups_.empty() && baseX == 0 && baseY == 0 && isImage(base_) &&
         cairo_image_surface_get_format(base_) == CAIRO_FORMAT_ARGB32;
}

// The device pixels that the path about to be filled covers, when that is large enough to be shared between
// the processors and goes straight onto the base; else none.
PixelRect ViewPainter::onBase() {
  if (!straightOntoBase() || !RenderWorker::shared().parallel()) return {};
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  double x0, y0, x1, y1, cx0, cy0, cx1, cy1;
  cairo_fill_extents(cr_, &x0, &y0, &x1, &y1);
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  cairo_restore(cr_);
  x0 = std::max(x0, cx0), y0 = std::max(y0, cy0), x1 = std::min(x1, cx1), y1 = std::min(y1, cy1);
  if (!(x1 > x0 && y1 > y0)) return {};
  const int left = static_cast<int>(std::floor(x0)), top = static_cast<int>(std::floor(y0));
  const PixelRect region =
      PixelRect{left, top, static_cast<int>(std::ceil(x1)) - left, static_cast<int>(std::ceil(y1)) - top}
          .intersect({0, 0, cairo_image_surface_get_width(base_), cairo_image_surface_get_height(base_)});
  if (std::int64_t(region.width) * region.height < kSplitPixels) return {};
  return region;
}

// Draws onto the rows of `region` of the base in two bands at once, each through a surface and a context of
// its own over its rows, clipped as `clip` says: no cairo object is used by both threads.
void ViewPainter::drawInBands(const PixelRect& region, const std::vector<cairo_rectangle_t>& clip,
                              const std::function<void(cairo_t*)>& draw) {
  cairo_surface_flush(base_);
  unsigned char* data = cairo_image_surface_get_data(base_);
  const int stride = cairo_image_surface_get_stride(base_), width = cairo_image_surface_get_width(base_);
  const int middle = region.y + region.height / 2;
  RenderWorker::shared().split([&](int part) {
    const int from = part == 0 ? region.y : middle, to = part == 0 ? middle : region.y + region.height;
    SurfacePtr band(cairo_image_surface_create_for_data(data + std::ptrdiff_t(from) * stride,
                                                        CAIRO_FORMAT_ARGB32, width, to - from, stride));
    cairo_t* cr = cairo_create(band.get());
    cairo_translate(cr, 0, -from);
    for (const auto& r : clip) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(band.get());
  });
  cairo_surface_mark_dirty(base_);
}

void ViewPainter::drawImage(const ljp::ImageView& view) {
  const auto& image = view.image();
  if (!image) return;
  cairo_surface_t* surface = ImageSurfaceCache::shared().surfaceFor(image);
  if (!surface) return;
  const ljp::Rect bounds = view.bounds();
  const double w = std::fabs(bounds.width()), h = std::fabs(bounds.height());
  if (w <= 0 || h <= 0) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, bounds.minX(), bounds.minY(), w, h);
  cairo_clip(cr_);
  cairo_translate(cr_, bounds.minX(), bounds.minY());
  cairo_scale(cr_, w / image->pixelWidth(), h / image->pixelHeight());
  cairo_set_source_surface(cr_, surface, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr_);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

}  // namespace host
