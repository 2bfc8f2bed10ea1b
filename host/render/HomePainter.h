// Draws the home screen beneath every window: the wallpaper, kept between frames, and over it the home
// screen's pages, dock, page indicator and open card with the catalogue's own icons.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "home/HomeScreen.h"
#include "render/Surfaces.h"

namespace host {

class HomePainter {
 public:
  // Paints the whole screen of `width` by `height` points onto `cr`, whose matrix maps points to the pixels
  // of its target at `scale` pixels per point. Without a home screen only the wallpaper shows.
  void paint(cairo_t* cr, const HomeScreen* home, double width, double height, double scale);

 private:
  // An icon with its shadow and, on the pages, its name: drawn once into a tile and reused while its
  // application, its icon and its size stay, so that a frame, even one in the middle of a drag, only lays
  // tiles down.
  struct TileKey {
    std::u16string identifier, name;
    double size{0}, scale{0};
    bool named{false};
    std::uint64_t image{0};  // the icon's serial in the image cache, 0 for the placeholder
    auto tied() const { return std::tie(identifier, name, size, scale, named, image); }
    bool operator<(const TileKey& other) const { return tied() < other.tied(); }
  };
  struct Tile {
    SurfacePtr surface;
    ljp::Point origin;  // the tile's top left corner from the icon's, in points
    bool used{false};
  };

  cairo_surface_t* wallpaper(double width, double height, double scale);
  void drawIcons(cairo_t* cr, const HomeScreen& home, const HomeLayout& layout, double scale);
  void drawCard(cairo_t* cr, const HomeScreen::Card& card, const HomeLayout& layout, double scale);
  // Lays the tile of an application's icon down with the icon filling `frame`, on whole device pixels.
  void drawTile(cairo_t* cr, const std::u16string& identifier, const std::u16string& name,
                const ljp::Rect& frame, const HomeLayout* named, double scale);
  Tile makeTile(const TileKey& key, const std::shared_ptr<const ljp::Image>& image, const HomeLayout* named);

  // The wallpaper depends only on the screen's size and the scale, so it is drawn once and reused.
  double wallpaperWidth_{0}, wallpaperHeight_{0}, wallpaperScale_{0};
  SurfacePtr wallpaper_;
  std::map<TileKey, Tile> tiles_;
};

}  // namespace host
