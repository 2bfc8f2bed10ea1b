/*
 * Paints the pieces of the home screen with cairo and Pango, in points, straight onto the context
 * it is given. The functions share no state and keep nothing between calls; each builds its own
 * patterns and text layouts and releases them before it returns. Since they only paint over what
 * is already there, the caller decides the stacking: wallpaper or card first, then the dock plate
 * and dots, then each icon's shadow, picture and name, and a failure notice last.
 */
#include "render/HomeArtwork.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Utf.h"
#include "render/Shapes.h"
#include "render/Text.h"

namespace host {

// The wallpaper gives the launcher's blur something to show.
void drawWallpaper(cairo_t* cr, PangoContext* context, double width, double height) {
  // The gradient runs from the top left corner to a point at 35% of the width on the bottom edge,
  // so its colour bands lie slightly tilted.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, width * 0.35, height);
  cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.10, 0.16, 0.42);
  cairo_pattern_add_color_stop_rgb(sky, 0.45, 0.43, 0.22, 0.58);
  cairo_pattern_add_color_stop_rgb(sky, 0.8, 0.89, 0.42, 0.45);
  cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.99, 0.66, 0.40);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_set_source(cr, sky);
  cairo_fill(cr);
  cairo_pattern_destroy(sky);

  // Two soft glows give the gradient some depth.
  struct Glow {
    double x, y, radius, r, g, b, a;
  };
  // Centres are fractions of the width and height, but the radius is a fraction of the longer
  // side, which keeps a glow round on any screen. At 375 by 667 the first is centred at about
  // (319, 120) with a radius of about 367.
  const Glow glows[] = {{0.85, 0.18, 0.55, 0.35, 0.75, 0.95, 0.45}, {0.1, 0.72, 0.6, 0.98, 0.45, 0.62, 0.4}};
  for (const auto& glow : glows) {
    double cx = glow.x * width, cy = glow.y * height, radius = glow.radius * std::max(width, height);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(p, 0, glow.r, glow.g, glow.b, glow.a);
    // The outer stop keeps the colour and only drops alpha to 0. A gradient goes on with its last
    // stop past the radius, so filling the whole screen adds nothing there and leaves no edge.
    cairo_pattern_add_color_stop_rgba(p, 1, glow.r, glow.g, glow.b, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }

  // Status bar: the time in the middle, a battery at the right.
  PangoLayout* clock = makeLayout(context, "9:41", 15);
  setLayoutWeight(clock, PANGO_WEIGHT_SEMIBOLD);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, (width - layoutWidth(clock)) / 2, 2);
  pango_cairo_update_layout(cr, clock);
  pango_cairo_show_layout(cr, clock);
  g_object_unref(clock);
  const double bx = width - 34, by = 6;
  cairo_set_line_width(cr, 1);
  // The half-point inset puts the one-point stroke on whole points: it covers bx to bx + 24, which
  // stays sharp at whole-number scales.
  roundedRectangle(cr, bx + 0.5, by + 0.5, 23, 11, 3);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
  cairo_stroke(cr);
  // The charge starts 1.5 points inside the outline's inner edge and ends at bx + 18.5, short of
  // the right side, so the battery looks partly used.
  roundedRectangle(cr, bx + 2.5, by + 2.5, 16, 7, 1.5);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  roundedRectangle(cr, bx + 24.5, by + 4, 1.5, 4, 0.7);
  cairo_fill(cr);
}

// The shadow is the icon's own shape moved down by 3% of its width, 1.8 points for a 60-point
// icon. It has to be painted before the icon, which then hides all but the lower rim.
void drawIconShadow(cairo_t* cr, const ljp::Rect& icon) {
  iconSquare(cr, icon.minX(), icon.minY() + icon.width() * 0.03, icon.width());
  cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
  cairo_fill(cr);
}

void drawPlaceholderIcon(cairo_t* cr, PangoContext* context, const std::u16string& name,
                         const ljp::Rect& icon) {
  const double size = icon.width();
  iconSquare(cr, icon.minX(), icon.minY(), size);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
  drawInitial(cr, context, name, icon);
}

void drawIconName(cairo_t* cr, PangoContext* context, const std::u16string& name, const ljp::Rect& frame,
                  double fontSize) {
  // Written as negated comparisons so that NaN is turned away along with zero and negative sizes.
  if (!(frame.width() > 0) || !(fontSize > 0)) return;
  PangoLayout* layout = makeLayout(context, ljp::utf8FromUtf16(name), fontSize);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  // The width is set only for a name that is too long, since Pango needs one to place the
  // ellipsis. A name that fits keeps its natural width for the centring below.
  if (layoutWidth(layout) > frame.width()) {
    pango_layout_set_width(layout, static_cast<int>(frame.width() * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  // A 50-point name in a 70-point frame starts 10 points in. The minimum keeps the start from
  // falling left of the frame.
  const double x = frame.minX() + (frame.width() - std::min(layoutWidth(layout), frame.width())) / 2;
  pango_cairo_update_layout(cr, layout);
  // The same layout is painted twice, first in translucent black 0.7 points lower and then in
  // white, so the shadow must come first.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_move_to(cr, x, frame.minY() + 0.7);
  pango_cairo_show_layout(cr, layout);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, x, frame.minY());
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

void drawDockPlate(cairo_t* cr, const ljp::Rect& frame, double radius) {
  roundedRectangle(cr, frame, radius);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.28);
  cairo_fill(cr);
}

void drawIndicatorDot(cairo_t* cr, ljp::Point centre, double radius, bool current) {
  // Without a new sub-path, cairo_arc would join a current point left on the context to the dot
  // with a straight line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 1, 1, 1, current ? 0.95 : 0.4);
  cairo_fill(cr);
}

void drawCard(cairo_t* cr, PangoContext* context, ljp::Size screen, const std::u16string& name,
              const ljp::Rect& icon, const ljp::Rect& bar) {
  cairo_pattern_t* paper = cairo_pattern_create_linear(0, 0, 0, screen.height);
  cairo_pattern_add_color_stop_rgb(paper, 0, 0.98, 0.98, 0.99);
  cairo_pattern_add_color_stop_rgb(paper, 1, 0.90, 0.91, 0.94);
  cairo_rectangle(cr, 0, 0, screen.width, screen.height);
  cairo_set_source(cr, paper);
  cairo_fill(cr);
  cairo_pattern_destroy(paper);

  PangoLayout* title = makeLayout(context, ljp::utf8FromUtf16(name), icon.width() * 0.25);
  setLayoutWeight(title, PANGO_WEIGHT_SEMIBOLD);
  pango_layout_set_single_paragraph_mode(title, TRUE);
  // The layout is 90% of the screen wide and starts at 5%, so centring the text inside it centres
  // it on the screen, and a long name is cut before the edges.
  pango_layout_set_width(title, static_cast<int>(screen.width * 0.9 * PANGO_SCALE));
  pango_layout_set_ellipsize(title, PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(title, PANGO_ALIGN_CENTER);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
  cairo_move_to(cr, screen.width * 0.05, icon.maxY() + icon.width() * 0.2);
  pango_cairo_update_layout(cr, title);
  pango_cairo_show_layout(cr, title);
  g_object_unref(title);

  roundedRectangle(cr, bar, bar.height() / 2);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.85);
  cairo_fill(cr);
}

void drawLaunchFailure(cairo_t* cr, PangoContext* context, ljp::Size screen, const std::u16string& name,
                       const std::string& reason) {
  // All sizes grow with the shorter side, so turning the screen does not change them: the unit is
  // 1 at 375 points and 2 at 750.
  const double unit = std::min(screen.width, screen.height) / 375.0;
  const double margin = 12 * unit, padding = 14 * unit;
  const double textWidth = screen.width - 2 * (margin + padding);
  if (!(textWidth > 0)) return;

  PangoLayout* title = makeLayout(context, "Cannot open " + ljp::utf8FromUtf16(name), 16 * unit);
  setLayoutWeight(title, PANGO_WEIGHT_SEMIBOLD);
  pango_layout_set_single_paragraph_mode(title, TRUE);
  pango_layout_set_width(title, static_cast<int>(textWidth * PANGO_SCALE));
  pango_layout_set_ellipsize(title, PANGO_ELLIPSIZE_END);
  PangoLayout* body = makeLayout(context, reason, 13 * unit);
  pango_layout_set_width(body, static_cast<int>(textWidth * PANGO_SCALE));
  pango_layout_set_wrap(body, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_height(body, -3);  // three lines at most
  pango_layout_set_ellipsize(body, PANGO_ELLIPSIZE_END);
  // Heights are read only after width, wrapping and ellipsis are set, as these decide the line
  // count. They come in Pango units, hence the division by PANGO_SCALE. At unit 1, a title of 20
  // points and a body of 48 give a banner of 28 + 20 + 4 + 48 = 100.
  int titleHeight = 0, bodyHeight = 0;
  pango_layout_get_size(title, nullptr, &titleHeight);
  pango_layout_get_size(body, nullptr, &bodyHeight);
  const double gap = 4 * unit;
  const double height =
      2 * padding + double(titleHeight) / PANGO_SCALE + gap + double(bodyHeight) / PANGO_SCALE;
  // Under the status bar.
  const ljp::Rect banner{{margin, 28 * unit}, {screen.width - 2 * margin, height}};

  roundedRectangle(cr, banner, 14 * unit);
  cairo_set_source_rgba(cr, 0.14, 0.05, 0.06, 0.92);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, banner.x() + padding, banner.y() + padding);
  pango_cairo_update_layout(cr, title);
  pango_cairo_show_layout(cr, title);
  cairo_set_source_rgba(cr, 1, 0.86, 0.86, 1);
  cairo_move_to(cr, banner.x() + padding, banner.y() + padding + double(titleHeight) / PANGO_SCALE + gap);
  pango_cairo_update_layout(cr, body);
  pango_cairo_show_layout(cr, body);
  g_object_unref(title);
  g_object_unref(body);
}

}  // namespace host
