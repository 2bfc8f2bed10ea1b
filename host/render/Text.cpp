#include "render/Text.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Utf.h"
#include "render/Shapes.h"
#include "render/TextLayoutCache.h"

namespace host {

// The first family installed wins; the last entries are on every machine with fontconfig.
constexpr const char* kFontFamily = "Helvetica Neue, Roboto, Noto Sans, DejaVu Sans, Sans";

PangoContext* createTextContext(cairo_t* cr) {
  PangoContext* context = pango_cairo_create_context(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted metrics keep text the same width at every scale, so that shrink-to-fit decides the same way in a
  // picture and in the window.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  return context;
}

PangoLayout* makeLayout(PangoContext* context, const std::string& text, double size) {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_from_string(kFontFamily);
  pango_font_description_set_absolute_size(font, std::clamp(size, 1.0, 2000.0) * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

double layoutWidth(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

void setLayoutWeight(PangoLayout* layout, PangoWeight weight) {
  PangoFontDescription* font = pango_font_description_copy(pango_layout_get_font_description(layout));
  pango_font_description_set_weight(font, weight);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
}

std::string initialOf(const std::u16string& name) {
  std::size_t start = 0;
  while (start < name.size() && name[start] == u'\u200E') ++start;
  std::string utf8 = ljp::utf8FromUtf16(std::u16string_view(name).substr(start));
  if (utf8.empty()) return "?";
  const char* next = g_utf8_next_char(utf8.c_str());
  gchar* upper = g_utf8_strup(utf8.c_str(), next - utf8.c_str());
  std::string initial(upper);
  g_free(upper);
  return initial;
}

void drawInitial(cairo_t* cr, PangoContext* context, const std::u16string& name, const ljp::Rect& square) {
  PangoLayout* glyph = makeLayout(context, initialOf(name), square.width() * 0.5);
  setLayoutWeight(glyph, PANGO_WEIGHT_BOLD);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(glyph, &ink, nullptr);
  cairo_move_to(cr, square.minX() + (square.width() - ink.width) / 2 - ink.x,
                square.minY() + (square.height() - ink.height) / 2 - ink.y);
  pango_cairo_update_layout(cr, glyph);
  pango_cairo_show_layout(cr, glyph);
  g_object_unref(glyph);
}

namespace {

// Lays the text out as the label would at `size`: one line, or wrapped within the width and cut off with
// an ellipsis where the line limit or the label's height ends it.
PangoLayout* labelLayout(PangoContext* context, const std::string& text, double size, int lines, double width,
                         double height) {
  PangoLayout* layout = makeLayout(context, text, size);
  if (lines == 1) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return layout;
  }
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (lines > 1 || height >= 1) {
    pango_layout_set_height(layout,
                            lines > 1 ? -lines : static_cast<int>(std::min(height, 1e5) * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  return layout;
}

// The width of the widest word of `text` at `size`: a wrapped label that shrinks to fit must not break one.
double widestWord(PangoContext* context, const std::string& text, double size) {
  double widest = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(" \n\t", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      PangoLayout* word = makeLayout(context, text.substr(start, end - start), size);
      widest = std::max(widest, layoutWidth(word));
      g_object_unref(word);
    }
    start = end + 1;
  }
  return widest;
}

// Fits the label's text to its box as the label asks and says where the result goes in the box.
TextLayoutCache::Placed layOutLabel(PangoContext* context, const TextLayoutCache::Key& key) {
  const std::string text = ljp::utf8FromUtf16(key.text);
  const int lines = key.lines;
  const double width = key.width, height = key.height;
  double size = key.size;
  PangoLayout* layout = labelLayout(context, text, size, lines, width, height);
  if (key.shrinks) {
    // Shrink until the text fits, but no further than a size that is still legible. Unhinted text scales
    // in proportion to its size, so each step can aim straight at the size that fits.
    const double minimum = std::min(size, std::max(6.0, size * 0.35));
    const double widestAtStart = lines == 1 ? 0 : widestWord(context, text, size);
    const double startSize = size;
    for (int step = 0; step < 16 && size > minimum; ++step) {
      double needed = lines == 1 ? layoutWidth(layout) : widestAtStart * size / startSize;
      bool fits = needed <= width && (lines == 1 || !pango_layout_is_ellipsized(layout));
      if (fits) break;
      double next = size * 0.92;
      if (needed > width) next = std::min(next, size * width / needed);
      size = std::max(minimum, next);
      g_object_unref(layout);
      layout = labelLayout(context, text, size, lines, width, height);
    }
  }
  if (lines == 1 && layoutWidth(layout) > width) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  PangoAlignment alignment = PANGO_ALIGN_LEFT;
  if (key.alignment == ljp::kTextAlignmentCenter) alignment = PANGO_ALIGN_CENTER;
  if (key.alignment == ljp::kTextAlignmentRight) alignment = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout, alignment);

  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double textWidth = double(logical.width) / PANGO_SCALE;
  const double textHeight = double(logical.height) / PANGO_SCALE;
  TextLayoutCache::Placed placed{layout};
  // A layout without a width does not align itself.
  if (pango_layout_get_width(layout) < 0) {
    if (alignment == PANGO_ALIGN_CENTER) placed.dx = (width - textWidth) / 2;
    if (alignment == PANGO_ALIGN_RIGHT) placed.dx = width - textWidth;
  }
  placed.dy = (height - textHeight) / 2;
  return placed;
}

}  // namespace

void drawLabelText(cairo_t* cr, const ljp::Label& label) {
  if (label.text().empty()) return;
  const ljp::Rect bounds = label.bounds();
  TextLayoutCache::Key key;
  // Pango measures in 32-bit fixed point: a wider label is drawn as one of this width.
  key.width = std::min(std::fabs(bounds.width()), 1e5);
  key.height = std::fabs(bounds.height());
  if (!(key.width > 0) || !std::isfinite(key.height)) return;
  key.text = label.text();
  key.lines = label.numberOfLines();
  key.size = label.fontSize() > 0 && std::isfinite(label.fontSize()) ? label.fontSize() : 17.0;
  key.shrinks = label.adjustsFontSizeToFitWidth();
  key.alignment = label.textAlignment();
  const TextLayoutCache::Placed& placed = TextLayoutCache::shared().find(cr, std::move(key), layOutLabel);
  if (!placed.layout) return;
  setColor(cr, label.textColor().value_or(ljp::Color::black()));
  cairo_move_to(cr, bounds.minX() + placed.dx, bounds.minY() + placed.dy);
  pango_cairo_show_layout(cr, placed.layout);
}

}  // namespace host
