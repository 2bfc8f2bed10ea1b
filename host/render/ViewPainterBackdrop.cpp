// The blur-effect view's backdrop: what lies beneath it, gathered, reduced, blurred, saturated and tinted,
// kept in the backdrop cache, and the same made ahead of a frame for a picture of the display.
#include "render/ViewPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "platform/toolkit/EffectView.h"
#include "render/BackdropCache.h"
#include "render/RenderWorker.h"
#include "render/Shapes.h"
#include "render/Stretch.h"
#include "render/Surfaces.h"

namespace host {
namespace {

// Blur-effect views blur much more strongly than the layer filter's usual radius, as the phone's do.
constexpr double kEffectBlurRadius = 20.0;
constexpr double kEffectSaturation = 1.8;
// The rows of the reduced picture a block of a made-ahead backdrop's saturation holds.
constexpr int kSaturateRows = 16;

struct Tint {
  double red, green, blue, alpha;
};

// What a blur-effect view lays over its blurred backdrop, by its style.
Tint tintOf(int style) {
  switch (style) {
    case ljp::kBlurStyleExtraLight:
      return {0.97, 0.97, 0.97, 0.6};
    case ljp::kBlurStyleLight:
      return {1, 1, 1, 0.4};
    default:
      return {0.06, 0.06, 0.07, 0.5};
  }
}

// `to` becomes `from` with the tint laid over it, each premultiplied channel c as tint + c * (1 - tint
// alpha), rounded as cairo rounds a colour.
void tintPixels(const PixelSpan& from, const PixelSpan& to, const Tint& tint) {
  const std::uint32_t alpha = static_cast<std::uint32_t>(std::lround(tint.alpha * 255));
  const std::uint32_t keep = 255 - alpha;
  // A premultiplied channel is at most the alpha, so that no sum below passes 255.
  auto premultiplied = [&tint, alpha](double c) {
    return std::min(alpha, static_cast<std::uint32_t>(std::lround(c * tint.alpha * 255)));
  };
  const std::uint32_t add[4] = {premultiplied(tint.blue), premultiplied(tint.green), premultiplied(tint.red),
                                alpha};
  // Sixteen bytes (four pixels) at a time in 16-bit lanes, the rest one by one.
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  using Words = std::uint16_t __attribute__((vector_size(32)));
  Words adds;
  for (int i = 0; i < 16; ++i) adds[i] = static_cast<std::uint16_t>(add[i & 3]);
  const auto keepWord = static_cast<std::uint16_t>(keep);
  for (int y = 0; y < from.height; ++y) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(from.row(y));
    auto* out = reinterpret_cast<std::uint8_t*>(to.row(y));
    const int bytes = from.width * 4;
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
      Bytes chunk;
      std::memcpy(&chunk, in + i, sizeof chunk);
      const Words scaled = __builtin_convertvector(chunk, Words) * keepWord + 128;
      const Words sum = ((scaled + (scaled >> 8)) >> 8) + adds;
      const Bytes result = __builtin_convertvector(sum, Bytes);
      std::memcpy(out + i, &result, sizeof result);
    }
    for (; i < bytes; ++i) {
      const std::uint32_t scaled = in[i] * keep + 128;
      out[i] = static_cast<std::uint8_t>(
          std::min<std::uint32_t>(255, add[i & 3] + ((scaled + (scaled >> 8)) >> 8)));
    }
  }
}

// Every pixel of `span` opaque: for a picture whose top bytes are not alpha (RGB24). Each byte is reduced and
// blurred on its own, so the colours are what they would be had the top bytes been opaque all along.
void makeOpaque(const PixelSpan& span) {
  for (int y = 0; y < span.height; ++y)
    for (std::uint32_t& pixel : std::span(span.row(y), std::size_t(span.width))) pixel |= 0xff000000u;
}

}  // namespace

// What lies beneath an effect view, blurred, saturated and tinted in the view's style, filling its bounds.
// While nothing has been drawn over the base since the number that stands for its pixels was given, the
// blurred copy of a frame before is as good as a new one, and so are the pixels it painted then.
void ViewPainter::drawBackdrop(const ljp::EffectView& view) {
  const ljp::Rect bounds = view.bounds();
  const double sigma = kEffectBlurRadius * deviceScale(cr_);
  const PixelRect screen{0, 0, cairo_image_surface_get_width(base_), cairo_image_surface_get_height(base_)};
  const PixelRect visible = deviceBox(cr_, bounds).intersect(screen);
  if (visible.isEmpty()) return;
  // Sample beyond the view, so that what lies next to it bleeds in as it would through frosted glass.
  const PixelRect area = visible.outset(static_cast<int>(std::ceil(sigma * 2))).intersect(screen);
  const BackdropCache::Key key = backdropKey(groups_.empty() ? beneath_ : 0, area, sigma);
  std::optional<BackdropCache::PaintKey> paintKey;
  if (key.beneath) paintKey = paintKeyFor(view, key);
  if (paintKey)
    if (const BackdropCache::Painted* painted = BackdropCache::shared().findPainted(*paintKey)) {
      cairo_save(cr_);
      cairo_reset_clip(cr_);
      cairo_identity_matrix(cr_);
      const PixelRect& r = painted->region;
      cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
      cairo_clip(cr_);
      cairo_set_source_surface(cr_, painted->pixels.get(), r.x, r.y);
      cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr_);
      cairo_restore(cr_);
      drewOnBase();
      return;
    }
  cairo_surface_t* backdrop = key.beneath ? BackdropCache::shared().find(key) : nullptr;
  SurfacePtr gathered;
  if (!backdrop) {
    gathered = gatherBackdrop(area, key.reducedWidth, key.reducedHeight, sigma / reductionFor(sigma));
    if (!gathered) return;
    backdrop = gathered.get();
    if (key.beneath) BackdropCache::shared().store(key, std::move(gathered));
  }

  const PixelRect region = paintBackdrop(view, backdrop, area, key);
  if (paintKey) BackdropCache::shared().storePainted(*paintKey, region, base_);
  drewOnBase();
}

// Paints `backdrop`, stretched over `area`, and the tint of the view's style inside the view's bounds and the
// clip, and gives the device pixels that may have changed.
PixelRect ViewPainter::paintBackdrop(const ljp::EffectView& view, cairo_surface_t* backdrop,
                                     const PixelRect& area, const BackdropCache::Key& key) {
  cairo_save(cr_);
  roundedRectangle(cr_, view.bounds(), view.layer().cornerRadius);
  cairo_clip(cr_);
  cairo_identity_matrix(cr_);
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  // Nothing beyond the clip's extents, rounded out to whole pixels, is painted.
  const int left = static_cast<int>(std::floor(x0)), top = static_cast<int>(std::floor(y0));
  const PixelRect screen{0, 0, cairo_image_surface_get_width(base_), cairo_image_surface_get_height(base_)};
  const PixelRect region =
      PixelRect{left, top, static_cast<int>(std::ceil(x1)) - left, static_cast<int>(std::ceil(y1)) - top}
          .intersect(screen);
  // The tint laid over the small backdrop before it is stretched: the same picture as the tint painted over
  // the stretched one (both are linear in the premultiplied pixels), without a pass over every screen pixel.
  SurfacePtr tinted = recycledSurface(key.reducedWidth, key.reducedHeight);
  if (cairo_surface_status(tinted.get()) != CAIRO_STATUS_SUCCESS || !isImage(backdrop)) {
    cairo_restore(cr_);
    return {};
  }
  cairo_surface_flush(backdrop);
  cairo_surface_flush(tinted.get());
  tintPixels(spanOf(backdrop, {0, 0, key.reducedWidth, key.reducedHeight}),
             spanOf(tinted.get(), {0, 0, key.reducedWidth, key.reducedHeight}), tintOf(view.blurStyle()));
  cairo_surface_mark_dirty(tinted.get());
  backdrop = tinted.get();
  std::vector<cairo_rectangle_t> clip;
  const PixelSpan from = spanOf(backdrop, {0, 0, key.reducedWidth, key.reducedHeight});
  // An opaque backdrop painted straight onto the base, inside a clip of whole pixels, takes the place of what
  // is there: it is stretched by our own filter, a large one in two bands of rows at once.
  const bool direct = straightOntoBase() && wholePixelClip(cr_, &clip) && allOpaque(from);
  if (!direct) {
    cairo_translate(cr_, area.x, area.y);
    cairo_scale(cr_, double(area.width) / key.reducedWidth, double(area.height) / key.reducedHeight);
    cairo_set_source_surface(cr_, backdrop, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return region;
  }
  cairo_restore(cr_);
  cairo_surface_flush(base_);
  const PixelSpan to = spanOf(base_, screen);
  for (const auto& r : clip) {
    const PixelRect rect = PixelRect{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                     static_cast<int>(r.height)}
                               .intersect(screen);
    const auto stretch = BilinearStretch::kept(key.reducedWidth, key.reducedHeight, area, rect);
    const int rows = stretch->rows();
    if (std::int64_t(rect.width) * rect.height >= kSplitPixels)
      RenderWorker::shared().split(
          [&](int part) { stretch->paint(from, to, part == 0 ? 0 : rows / 2, part == 0 ? rows / 2 : rows); });
    else
      stretch->paint(from, to, 0, rows);
  }
  cairo_surface_mark_dirty(base_);
  return region;
}

// Everything besides the backdrop that decides what painting it does to the base; none when the clip is
// not one that can be compared exactly.
std::optional<BackdropCache::PaintKey> ViewPainter::paintKeyFor(const ljp::EffectView& view,
                                                                const BackdropCache::Key& backdrop) {
  BackdropCache::PaintKey key;
  key.backdrop = backdrop;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  key.matrix = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  const ljp::Rect bounds = view.bounds();
  key.bounds = {bounds.x(), bounds.y(), bounds.width(), bounds.height()};
  key.radius = view.layer().cornerRadius;
  key.style = view.blurStyle();
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr_);
  cairo_restore(cr_);
  const bool exact = clip->status == CAIRO_STATUS_SUCCESS;
  if (exact)
    for (int i = 0; i < clip->num_rectangles; ++i) {
      const cairo_rectangle_t& r = clip->rectangles[i];
      key.clip.insert(key.clip.end(), {r.x, r.y, r.width, r.height});
    }
  cairo_rectangle_list_destroy(clip);
  if (!exact) return std::nullopt;
  return key;
}

// "Beneath" is everything drawn so far: the screen's surface with every open group laid over it. It is
// gathered straight into a reduced copy of `sw` by `sh` pixels, where the blur is cheap.
SurfacePtr ViewPainter::gatherBackdrop(const PixelRect& area, int sw, int sh, double reducedSigma) {
  double baseX = 0, baseY = 0;
  cairo_surface_get_device_offset(base_, &baseX, &baseY);
  const PixelRect screen{0, 0, cairo_image_surface_get_width(base_), cairo_image_surface_get_height(base_)};
  if (groups_.empty() && isImage(base_) && baseX == 0 && baseY == 0 &&
      screen.intersect(area).width == area.width && screen.intersect(area).height == area.height) {
    // Only the screen lies beneath, and the area lies on it: its mean over each reduced pixel is read
    // straight from it, several times faster than cairo's filter for a reduction.
    cairo_surface_flush(base_);
    return blurredReduction(spanOf(base_, area), sw, sh, reducedSigma);
  }
  SurfacePtr backdrop(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh));
  if (cairo_surface_status(backdrop.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  const PixelSpan out = spanOf(backdrop.get(), {0, 0, sw, sh});
  cairo_t* gather = cairo_create(backdrop.get());
  cairo_scale(gather, double(sw) / area.width, double(sh) / area.height);
  std::vector<cairo_surface_t*> layers{base_};
  layers.insert(layers.end(), groups_.begin(), groups_.end());
  for (cairo_surface_t* layerSurface : layers) {
    if (!isImage(layerSurface)) continue;
    cairo_surface_flush(layerSurface);
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(layerSurface, &ox, &oy);
    SurfacePtr whole = wrapPixels(layerSurface, {0, 0, cairo_image_surface_get_width(layerSurface),
                                                 cairo_image_surface_get_height(layerSurface)});
    cairo_set_source_surface(gather, whole.get(), -ox - area.x, -oy - area.y);
    // The screen's own edges are repeated outwards; beyond a group there is nothing.
    cairo_pattern_set_extend(cairo_get_source(gather),
                             layerSurface == base_ ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_pattern_set_filter(cairo_get_source(gather), CAIRO_FILTER_GOOD);
    cairo_paint(gather);
  }
  cairo_destroy(gather);
  cairo_surface_flush(backdrop.get());
  finishBackdrop(out, reducedSigma);
  cairo_surface_mark_dirty(backdrop.get());
  return backdrop;
}

BackdropCache::Key ViewPainter::backdropKey(std::uint64_t beneath, const PixelRect& area, double sigma) {
  const int reduction = reductionFor(sigma);
  return {beneath, area, reducedLength(area.width, reduction), reducedLength(area.height, reduction), sigma};
}

// The copy of `pixels` reduced to `sw` by `sh`, blurred and saturated: a blur-effect view's backdrop.
SurfacePtr ViewPainter::blurredReduction(const PixelSpan& pixels, int sw, int sh, double reducedSigma) {
  // Every pixel is written: the memory of the last one is good enough.
  SurfacePtr backdrop = recycledSurface(sw, sh);
  if (cairo_surface_status(backdrop.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(backdrop.get());
  const PixelSpan out = spanOf(backdrop.get(), {0, 0, sw, sh});
  reduce(pixels, out);
  finishBackdrop(out, reducedSigma);
  cairo_surface_mark_dirty(backdrop.get());
  return backdrop;
}

void ViewPainter::finishBackdrop(const PixelSpan& reduced, double reducedSigma) {
  gaussianBlur(reduced, reducedSigma);
  saturate(reduced, kEffectSaturation);
}

std::unique_ptr<ViewPainter::ScreenBackdrop> ViewPainter::screenBackdrop(int width, int height,
                                                                         std::uint64_t beneath,
                                                                         double scale) {
  const PixelRect area{0, 0, width, height};
  if (area.isEmpty() || beneath == 0 || !(scale > 0)) return nullptr;
  // As drawBackdrop finds it: the frame's scale is a matrix's, and its blur that matrix's scale.
  const double sigma = kEffectBlurRadius * std::sqrt(std::fabs(scale * scale));
  auto backdrop = std::make_unique<ScreenBackdrop>();
  backdrop->key = backdropKey(beneath, area, sigma);
  backdrop->surface = recycledSurface(backdrop->key.reducedWidth, backdrop->key.reducedHeight);
  if (cairo_surface_status(backdrop->surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(backdrop->surface.get());
  backdrop->reduced =
      spanOf(backdrop->surface.get(), {0, 0, backdrop->key.reducedWidth, backdrop->key.reducedHeight});
  backdrop->turned = recycledSurface(backdrop->key.reducedHeight, backdrop->key.reducedWidth);
  if (cairo_surface_status(backdrop->turned.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(backdrop->turned.get());
  backdrop->blur.emplace(
      backdrop->reduced, backdrop->key.sigma / reductionFor(backdrop->key.sigma),
      spanOf(backdrop->turned.get(), {0, 0, backdrop->key.reducedHeight, backdrop->key.reducedWidth}));
  return backdrop;
}

int ViewPainter::ScreenBackdrop::items(int stage) const {
  if (stage < StagedBlur::kStages) return blur->blocks(stage);
  return stage == StagedBlur::kStages ? (reduced.height + kSaturateRows - 1) / kSaturateRows : 0;
}

void ViewPainter::ScreenBackdrop::run(int stage, int item) {
  if (stage < StagedBlur::kStages) {
    blur->run(stage, item);
    return;
  }
  const int first = item * kSaturateRows;
  saturate({reduced.data + std::size_t(first) * reduced.stride, reduced.stride, reduced.width,
            std::min(kSaturateRows, reduced.height - first)},
           kEffectSaturation);
}

SurfacePtr ViewPainter::ScreenBackdrop::made() {
  cairo_surface_mark_dirty(surface.get());
  turned.reset();
  return std::move(surface);
}

SurfacePtr ViewPainter::ScreenBackdrop::finish(bool opaque) {
  // As finishBackdrop does it, in the same steps.
  if (opaque) makeOpaque(reduced);
  for (int stage = 0; stage < kStages; ++stage)
    for (int item = 0; item < items(stage); ++item) run(stage, item);
  return made();
}

}  // namespace host
