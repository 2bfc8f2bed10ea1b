// Draws the home screen beneath every window: the wallpaper, kept between frames, and over it the home
// screen's pages, dock, page indicator and open card with the catalogue's own icons.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include "home/HomeScreen.h"
#include "render/Surfaces.h"

namespace host {

class HomePainter {
 public:
  // Paints the whole screen of `width` by `height` points onto `cr`, whose matrix maps points to the pixels
  // of its target at `scale` pixels per point. Without a home screen only the wallpaper shows.
  void paint(cairo_t* cr, const HomeScreen* home, double width, double height, double scale);

 private:
  cairo_surface_t* wallpaper(double width, double height, double scale);
  void drawIcons(cairo_t* cr, PangoContext* context, const HomeScreen& home, const HomeLayout& layout);
  void drawCard(cairo_t* cr, PangoContext* context, const HomeScreen::Card& card, const HomeLayout& layout);
  // The application's icon filling `frame`, inside the icon's rounded square.
  void drawIcon(cairo_t* cr, PangoContext* context, const std::u16string& identifier,
                const std::u16string& name, const ljp::Rect& frame);

  // The wallpaper depends only on the screen's size and the scale, so it is drawn once and reused.
  double wallpaperWidth_{0}, wallpaperHeight_{0}, wallpaperScale_{0};
  SurfacePtr wallpaper_;
};

}  // namespace host
