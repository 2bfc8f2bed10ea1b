#include "render/HomePainter.h"

#include <algorithm>
#include <cmath>

#include "platform/AppCatalogue.h"
#include "render/HomeArtwork.h"
#include "render/ImageSurfaceCache.h"
#include "render/Shapes.h"
#include "render/Text.h"

namespace host {

void HomePainter::paint(cairo_t* cr, const HomeScreen* home, double width, double height, double scale) {
  cairo_save(cr);
  if (cairo_surface_t* paper = wallpaper(width, height, scale)) {
    // The wallpaper is already in device pixels.
    cairo_save(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, paper, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  auto layout = home ? home->layout() : std::nullopt;
  if (layout && layout->iconSize() > 0) {
    PangoContext* context = createTextContext(cr);
    if (home->card())
      drawCard(cr, context, *home->card(), *layout);
    else
      drawIcons(cr, context, *home, *layout);
    g_object_unref(context);
  }
  cairo_restore(cr);
}

cairo_surface_t* HomePainter::wallpaper(double width, double height, double scale) {
  if (wallpaper_ && wallpaperWidth_ == width && wallpaperHeight_ == height && wallpaperScale_ == scale)
    return wallpaper_.get();
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(width * scale)),
                                                int(std::ceil(height * scale))));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(surface.get());
  cairo_scale(cr, scale, scale);
  PangoContext* context = createTextContext(cr);
  drawWallpaper(cr, context, width, height);
  g_object_unref(context);
  cairo_destroy(cr);
  wallpaper_ = std::move(surface);
  wallpaperWidth_ = width, wallpaperHeight_ = height, wallpaperScale_ = scale;
  return wallpaper_.get();
}

void HomePainter::drawIcons(cairo_t* cr, PangoContext* context, const HomeScreen& home,
                            const HomeLayout& layout) {
  const int pages = home.pageCount();
  if (pages > 1)
    for (int i = 0; i < pages; ++i)
      drawIndicatorDot(cr, layout.indicatorDot(i, pages), layout.indicatorRadius(), i == home.page());
  drawDockPlate(cr, layout.dockFrame(), layout.dockCornerRadius());
  for (const auto& place : home.visibleIcons()) {
    drawIcon(cr, context, place.identifier, place.name, place.frame);
    if (!place.inDock)
      drawIconName(cr, context, place.name, layout.labelFrame(place.frame), layout.labelFontSize());
  }
}

void HomePainter::drawCard(cairo_t* cr, PangoContext* context, const HomeScreen::Card& card,
                           const HomeLayout& layout) {
  const ljp::Size screen = layout.screen();
  const double size = std::min(screen.width, screen.height) * 0.32;
  const ljp::Rect icon =
      ljp::makeRect((screen.width - size) / 2, screen.height * 0.36 - size / 2, size, size);
  host::drawCard(cr, context, screen, card.name, icon, layout.cardBarFrame());
  drawIcon(cr, context, card.identifier, card.name, icon);
}

void HomePainter::drawIcon(cairo_t* cr, PangoContext* context, const std::u16string& identifier,
                           const std::u16string& name, const ljp::Rect& frame) {
  drawIconShadow(cr, frame);
  // The catalogue keeps its icons by size, so asking for whole points shares them between frames.
  const int points = std::max(1, static_cast<int>(std::lround(frame.width())));
  auto image = ljp::ApplicationList::sharedApplicationList().iconOfSize(points, identifier);
  cairo_surface_t* surface = image ? ImageSurfaceCache::shared().surfaceFor(image) : nullptr;
  if (!surface) {
    drawPlaceholderIcon(cr, context, name, frame);
    return;
  }
  cairo_save(cr);
  iconSquare(cr, frame.minX(), frame.minY(), frame.width());
  cairo_clip(cr);
  cairo_translate(cr, frame.minX(), frame.minY());
  cairo_scale(cr, frame.width() / image->pixelWidth(), frame.height() / image->pixelHeight());
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace host
