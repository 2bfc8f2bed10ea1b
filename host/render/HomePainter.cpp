/*
 * Keeps the home screen at three levels so that an unchanged or slightly changed screen costs
 * little. The top level is one finished picture, which paint copies while its key still matches;
 * when it does not, draw rebuilds it from a stored wallpaper and a map of icon tiles. The icons
 * are resolved to plans before the key is compared, because their serials are part of it. The
 * tiles are swept at the end of each draw, so the map holds only icons of the last drawn state.
 */
#include "render/HomePainter.h"

#include <algorithm>
#include <cmath>

#include "platform/services/AppCatalogue.h"
#include "render/HomeArtwork.h"
#include "render/ImageSurfaceCache.h"
#include "render/Shapes.h"
#include "render/Text.h"

namespace host {

std::uint64_t HomePainter::paint(cairo_t* cr, const HomeScreen* home, double width, double height,
                                 double scale) {
  auto layout = home ? home->layout() : std::nullopt;
  // A layout without a positive icon size is treated as none, which leaves just the wallpaper.
  if (layout && !(layout->iconSize() > 0)) layout.reset();
  const std::vector<TilePlan> tiles = layout ? tilesOf(*home, *layout) : std::vector<TilePlan>{};
  PictureKey key{home ? home->version() : 0, width, height, scale, {}};
  // The icon serials are in the key because the home screen's version alone need not tell when the
  // catalogue hands out another picture for an application.
  for (const TilePlan& tile : tiles) key.icons.push_back(tile.serial);

  if (!picture_ || !(key == pictureKey_)) {
    // The old picture goes before the new one is tried, so a failed surface leaves none rather
    // than an outdated one, and the next call tries again.
    picture_.reset();
    // The picture is drawn as the screen's own surface would be: the same size, the same matrix.
    if (cairo_surface_t* paper = wallpaper(width, height, scale)) {
      SurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(paper),
                                                    cairo_image_surface_get_height(paper)));
      if (cairo_surface_status(picture.get()) == CAIRO_STATUS_SUCCESS) {
        cairo_t* pictureCr = cairo_create(picture.get());
        cairo_scale(pictureCr, scale, scale);
        draw(pictureCr, home, layout, tiles, width, height, scale);
        cairo_destroy(pictureCr);
        cairo_surface_flush(picture.get());
        // The counter is shared by all painters, so two pictures never get the same number. It is
        // raised before use, which keeps 0 free for "not known".
        static std::uint64_t lastSerial = 0;
        picture_ = std::move(picture);
        pictureKey_ = std::move(key);
        pictureSerial_ = ++lastSerial;
      }
    }
  }
  // Without a stored picture the screen is drawn directly onto the target, and no number can stand
  // for the result.
  if (!picture_) {
    draw(cr, home, layout, tiles, width, height, scale);
    return 0;
  }
  cairo_save(cr);
  // The picture is in device pixels already, so it is copied one to one. The SOURCE operator
  // replaces what the target held instead of blending with it.
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, picture_.get(), 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  // The number stands for the target's pixels only where the picture covers all of them.
  cairo_surface_t* target = cairo_get_target(cr);
  double ox = 1, oy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  const bool covers =
      cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE && ox == 0 && oy == 0 &&
      cairo_image_surface_get_width(target) == cairo_image_surface_get_width(picture_.get()) &&
      cairo_image_surface_get_height(target) == cairo_image_surface_get_height(picture_.get());
  return covers ? pictureSerial_ : 0;
}

void HomePainter::draw(cairo_t* cr, const HomeScreen* home, const std::optional<HomeLayout>& layout,
                       const std::vector<TilePlan>& tiles, double width, double height, double scale) {
  cairo_save(cr);
  if (cairo_surface_t* paper = wallpaper(width, height, scale)) {
    // The wallpaper is already in device pixels.
    cairo_save(cr);
    // Undoes the points-to-pixels scale of `cr`: at scale 2 a wallpaper 750 pixels wide covers 375
    // points again.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, paper, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // Marks every tile unused; drawTile marks those it lays down, and the rest are erased at the
  // end. Without a layout none is marked and the map empties.
  for (auto& [key, tile] : tiles_) tile.used = false;
  if (layout) {
    // The card covers the whole screen, so the dock plate and the dots are left out while one is
    // open.
    if (home->card()) {
      PangoContext* context = createTextContext(cr);
      host::drawCard(cr, context, layout->screen(), home->card()->name, cardIconFrame(*layout),
                     layout->cardBarFrame());
      g_object_unref(context);
    } else {
      const int pages = home->pageCount();
      if (pages > 1)
        for (int i = 0; i < pages; ++i)
          drawIndicatorDot(cr, layout->indicatorDot(i, pages), layout->indicatorRadius(), i == home->page());
      drawDockPlate(cr, layout->dockFrame(), layout->dockCornerRadius());
    }
    // Icons go over the dock plate or the card's background, and the notice below goes over the
    // icons.
    for (const TilePlan& tile : tiles) drawTile(cr, tile, *layout, scale);
    if (const auto& notice = home->notice()) {
      PangoContext* context = createTextContext(cr);
      drawLaunchFailure(cr, context, layout->screen(), notice->name, notice->reason);
      g_object_unref(context);
    }
  }
  // Tiles of icons that no longer show go; the catalogue may have lost their applications.
  std::erase_if(tiles_, [](const auto& entry) { return !entry.second.used; });
  cairo_restore(cr);
}

cairo_surface_t* HomePainter::wallpaper(double width, double height, double scale) {
  if (wallpaper_ && wallpaperWidth_ == width && wallpaperHeight_ == height && wallpaperScale_ == scale)
    return wallpaper_.get();
  // Rounding up gives a fraction of a pixel at the edge its own column or row: 667 points at 1.5
  // make 1000.5, so 1001 pixels.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(width * scale)),
                                                int(std::ceil(height * scale))));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(surface.get());
  cairo_scale(cr, scale, scale);
  PangoContext* context = createTextContext(cr);
  drawWallpaper(cr, context, width, height);
  g_object_unref(context);
  cairo_destroy(cr);
  // Stored only on success, together with the size and scale it was drawn for. Callers borrow the
  // pointer; the painter keeps the surface and frees it when another size replaces it.
  wallpaper_ = std::move(surface);
  wallpaperWidth_ = width, wallpaperHeight_ = height, wallpaperScale_ = scale;
  return wallpaper_.get();
}

std::vector<HomePainter::TilePlan> HomePainter::tilesOf(const HomeScreen& home, const HomeLayout& layout) {
  std::vector<TilePlan> tiles;
  if (const auto& card = home.card()) {
    // The card's icon is planned without a name because drawCard writes the name itself.
    tiles.push_back(tilePlan(card->identifier, card->name, cardIconFrame(layout), false));
    return tiles;
  }
  for (const auto& place : home.visibleIcons())
    tiles.push_back(tilePlan(place.identifier, place.name, place.frame, !place.inDock));
  return tiles;
}

HomePainter::TilePlan HomePainter::tilePlan(const std::u16string& identifier, const std::u16string& name,
                                            const ljp::Rect& frame, bool named) {
  // The catalogue keeps its icons by size, so asking for whole points shares them between frames.
  const int points = std::max(1, static_cast<int>(std::lround(frame.width())));
  auto image = ljp::ApplicationList::sharedApplicationList().iconOfSize(points, identifier);
  // An image that gives no surface counts as no image, so makeTile can use the surface unchecked
  // and the serial becomes 0, the placeholder's.
  if (image && !ImageSurfaceCache::shared().surfaceFor(image)) image = nullptr;
  const std::uint64_t serial = image ? ImageSurfaceCache::shared().serialFor(image) : 0;
  return {identifier, name, frame, named, std::move(image), serial};
}

ljp::Rect HomePainter::cardIconFrame(const HomeLayout& layout) {
  // The icon is 32% of the shorter side and centred at 36% of the height: on 375 by 667 it is 120
  // points wide at (127.5, 180.12).
  const ljp::Size screen = layout.screen();
  const double size = std::min(screen.width, screen.height) * 0.32;
  return ljp::makeRect((screen.width - size) / 2, screen.height * 0.36 - size / 2, size, size);
}

void HomePainter::drawTile(cairo_t* cr, const TilePlan& plan, const HomeLayout& layout, double scale) {
  // The position is not part of the key, so an icon that only moves keeps its tile. A new image
  // brings a new serial and with it a new tile.
  const TileKey key{plan.identifier, plan.name, plan.frame.width(), scale, plan.named, plan.serial};
  auto found = tiles_.find(key);
  if (found == tiles_.end())
    found = tiles_.emplace(key, makeTile(key, plan.image, plan.named ? &layout : nullptr)).first;
  Tile& tile = found->second;
  // Set even for a tile without a surface, so one that could not be made is remembered and not
  // tried again on every draw.
  tile.used = true;
  if (!tile.surface) return;
  double x = plan.frame.minX() + tile.origin.x, y = plan.frame.minY() + tile.origin.y;
  cairo_user_to_device(cr, &x, &y);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // Rounding to whole pixels keeps the tile from being resampled and blurred: 10.3 points at scale
  // 2 is 20.6, so it lands on 21.
  cairo_set_source_surface(cr, tile.surface.get(), std::round(x), std::round(y));
  cairo_paint(cr);
  cairo_restore(cr);
}

HomePainter::Tile HomePainter::makeTile(const TileKey& key, const std::shared_ptr<const ljp::Image>& image,
                                        const HomeLayout* named) {
  const double size = key.size;
  ljp::Rect extent = ljp::makeRect(0, 0, size, size * 1.06);  // the icon and its shadow
  ljp::Rect label;
  if (named) {
    // Everything in the tile is measured from the icon's top left corner. A label from -10 to 70
    // under a 60-point icon widens the tile to 80 points and makes its origin -10, which drawTile
    // adds back.
    label = named->labelFrame(ljp::makeRect(0, 0, size, size));
    const double left = std::min(0.0, label.minX()), right = std::max(size, label.maxX());
    extent = ljp::makeRect(left, 0, right - left, std::max(extent.maxY(), label.maxY() + 2));
  }
  Tile tile;
  tile.origin = extent.origin;
  const int pw = static_cast<int>(std::ceil(extent.width() * key.scale)),
            ph = static_cast<int>(std::ceil(extent.height() * key.scale));
  // A tile outside 1 to 4096 pixels a side is returned without a surface, and drawTile then paints
  // nothing for it.
  if (pw < 1 || ph < 1 || pw > 4096 || ph > 4096) return tile;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return tile;
  cairo_t* cr = cairo_create(surface.get());
  cairo_scale(cr, key.scale, key.scale);
  // Moves the tile's top left corner to the surface's (0, 0), so that a label reaching left of the
  // icon is not cut off.
  cairo_translate(cr, -extent.minX(), -extent.minY());
  PangoContext* context = createTextContext(cr);
  const ljp::Rect icon = ljp::makeRect(0, 0, size, size);
  drawIconShadow(cr, icon);
  if (image) {
    // The clip and the image's scale must end before the name is drawn, which lies outside the
    // icon's square.
    cairo_save(cr);
    iconSquare(cr, 0, 0, size);
    cairo_clip(cr);
    cairo_scale(cr, size / image->pixelWidth(), size / image->pixelHeight());
    cairo_set_source_surface(cr, ImageSurfaceCache::shared().surfaceFor(image), 0, 0);
    // Repeats the edge pixels outwards, so filtering does not mix transparency into the icon's
    // border.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  } else {
    drawPlaceholderIcon(cr, context, key.name, icon);
  }
  if (named) drawIconName(cr, context, key.name, label, named->labelFontSize());
  g_object_unref(context);
  cairo_destroy(cr);
  tile.surface = std::move(surface);
  return tile;
}

}  // namespace host
