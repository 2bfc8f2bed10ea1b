// Draws the home screen beneath every window: the wallpaper and over it the home screen's pages, dock, page
// indicator and open card with the catalogue's own icons, kept as one picture while none of it changes.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "home/HomeScreen.h"
#include "render/Surfaces.h"

namespace host {

class HomePainter {
 public:
  // Paints the whole screen of `width` by `height` points onto `cr`, whose matrix maps points to the pixels
  // of its target at `scale` pixels per point. Without a home screen only the wallpaper shows. Returns a
  // number that stands for the target's pixels as they are now and for no other pixels ever, or 0 when
  // they are not known so well.
  std::uint64_t paint(cairo_t* cr, const HomeScreen* home, double width, double height, double scale);

 private:
  // An icon to lay down: its application, where it goes, whether its name goes under it, and its picture.
  struct TilePlan {
    std::u16string identifier, name;
    ljp::Rect frame;
    bool named{false};
    std::shared_ptr<const ljp::Image> image;
    std::uint64_t serial{0};  // the icon's serial in the image cache, 0 for the placeholder
  };
  // Everything the picture of the home screen shows: the home screen's state, the screen, and the icons.
  struct PictureKey {
    std::uint64_t home{0};
    double width{0}, height{0}, scale{0};
    std::vector<std::uint64_t> icons;
    bool operator==(const PictureKey&) const = default;
  };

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
  // The icons that show now: the card's, or the dock's and those of the pages in view.
  static std::vector<TilePlan> tilesOf(const HomeScreen& home, const HomeLayout& layout);
  static TilePlan tilePlan(const std::u16string& identifier, const std::u16string& name,
                           const ljp::Rect& frame, bool named);
  static ljp::Rect cardIconFrame(const HomeLayout& layout);
  void draw(cairo_t* cr, const HomeScreen* home, const std::optional<HomeLayout>& layout,
            const std::vector<TilePlan>& tiles, double width, double height, double scale);
  // Lays the tile of an application's icon down with the icon filling its frame, on whole device pixels.
  void drawTile(cairo_t* cr, const TilePlan& plan, const HomeLayout& layout, double scale);
  Tile makeTile(const TileKey& key, const std::shared_ptr<const ljp::Image>& image, const HomeLayout* named);

  // The wallpaper depends only on the screen's size and the scale, so it is drawn once and reused.
  double wallpaperWidth_{0}, wallpaperHeight_{0}, wallpaperScale_{0};
  SurfacePtr wallpaper_;
  std::map<TileKey, Tile> tiles_;
  // The whole home screen as last drawn, and the number that stands for its pixels.
  PictureKey pictureKey_;
  SurfacePtr picture_;
  std::uint64_t pictureSerial_{0};
};

}  // namespace host
