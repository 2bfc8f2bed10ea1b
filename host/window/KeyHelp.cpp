/*
 * Lays out one fixed text with Pango, measures it and paints it in white over a translucent black
 * panel centred on the picture. The panel is sized from the measured text, so layout has to come
 * before any drawing.
 */
#include "window/KeyHelp.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

#include "render/Shapes.h"

namespace host {

const char* const kKeyHelpText =
    "Space, A   fire the trigger\n"
    "tap the status bar   fire the trigger\n"
    "Escape, D   back out; Escape closes an app\n"
    "1 to 4, arrows   turn the device\n"
    "?   show or hide these keys\n"
    "Q   quit";

void drawKeyHelp(cairo_t* cr, ljp::Size shown, double scale) {
  constexpr double kFontPoints = 13, kPadding = 14, kCorner = 12;
  cairo_save(cr);
  // Drops any transform the caller left, so that points count from the surface's top left corner;
  // the restore at the end brings it back.
  cairo_identity_matrix(cr);
  cairo_scale(cr, scale, scale);

  std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_cairo_create_layout(cr),
                                                                 g_object_unref);
  std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
      pango_font_description_from_string("Sans"), pango_font_description_free);
  // An absolute size ignores the font resolution, so the text scales with the picture alone.
  pango_font_description_set_absolute_size(font.get(), kFontPoints * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), kKeyHelpText, -1);
  // Two paddings lie inside the panel and two stay outside it: 320 points shown leave 264 for
  // text.
  pango_layout_set_width(layout.get(),
                         static_cast<int>(std::max(0.0, shown.width - 4 * kPadding) * PANGO_SCALE));
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);

  int textWidth = 0, textHeight = 0;
  pango_layout_get_size(layout.get(), &textWidth, &textHeight);
  const double w = double(textWidth) / PANGO_SCALE + 2 * kPadding;
  const double h = double(textHeight) / PANGO_SCALE + 2 * kPadding;
  // A panel larger than the picture starts at its edge, so the first lines stay visible.
  const double x = std::max(0.0, (shown.width - w) / 2), y = std::max(0.0, (shown.height - h) / 2);

  roundedRectangle(cr, x, y, w, h, kCorner);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.78);
  cairo_fill(cr);

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, x + kPadding, y + kPadding);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

}  // namespace host
