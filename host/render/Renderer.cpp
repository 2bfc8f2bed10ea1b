#include "render/Renderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/EffectView.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Screen.h"
#include "platform/Utf.h"
#include "platform/Window.h"

namespace host {
namespace {

// The first family installed wins; the last entries are on every machine with fontconfig.
constexpr const char* kFontFamily = "Helvetica Neue, Roboto, Noto Sans, DejaVu Sans, Sans";

// Blur-effect views blur much more strongly than the layer filter's usual radius, as the phone's do.
constexpr double kEffectBlurRadius = 20.0;
constexpr double kEffectSaturation = 1.8;

// ---------------------------------------------------------------------------------------------------------
// Pixels

struct PixelRect {
  int x{0}, y{0}, width{0}, height{0};
  bool isEmpty() const { return width <= 0 || height <= 0; }
  PixelRect intersect(const PixelRect& o) const {
    int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    int x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  PixelRect outset(int d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
};

// A view of part of an ARGB32 surface's pixels (premultiplied, native-endian 32-bit words).
struct PixelSpan {
  std::uint8_t* data{nullptr};
  int stride{0};
  int width{0}, height{0};
  std::uint32_t* row(int y) const { return reinterpret_cast<std::uint32_t*>(data + y * stride); }
};

PixelSpan spanOf(cairo_surface_t* surface, const PixelRect& r) {
  PixelSpan s;
  s.stride = cairo_image_surface_get_stride(surface);
  s.data = cairo_image_surface_get_data(surface) + r.y * s.stride + r.x * 4;
  s.width = r.width;
  s.height = r.height;
  return s;
}

// One box-blur pass along the rows, with the edge pixels repeated beyond the span so that the edges keep
// their full strength.
void boxBlurRows(const PixelSpan& span, int radius, std::vector<std::uint32_t>& line) {
  if (radius <= 0 || span.width <= 0) return;
  const int w = span.width;
  const float inv = 1.0f / static_cast<float>(2 * radius + 1);
  line.resize(static_cast<std::size_t>(w));
  for (int y = 0; y < span.height; ++y) {
    std::uint32_t* row = span.row(y);
    std::copy(row, row + w, line.begin());
    auto at = [&](int i) { return line[static_cast<std::size_t>(std::clamp(i, 0, w - 1))]; };
    std::array<std::uint32_t, 4> sum{};
    for (int i = -radius; i <= radius; ++i) {
      std::uint32_t p = at(i);
      for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xff;
    }
    for (int x = 0; x < w; ++x) {
      std::uint32_t out = 0;
      for (int c = 0; c < 4; ++c) out |= static_cast<std::uint32_t>(sum[c] * inv + 0.5f) << (8 * c);
      row[x] = out;
      std::uint32_t in = at(x + radius + 1), gone = at(x - radius);
      for (int c = 0; c < 4; ++c) sum[c] += ((in >> (8 * c)) & 0xff) - ((gone >> (8 * c)) & 0xff);
    }
  }
}

// The same pass down the columns; it walks row by row with one running sum per column to stay in the cache.
void boxBlurColumns(const PixelSpan& span, int radius, std::vector<std::uint32_t>& copy) {
  if (radius <= 0 || span.height <= 0) return;
  const int w = span.width, h = span.height;
  const float inv = 1.0f / static_cast<float>(2 * radius + 1);
  copy.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) std::copy(span.row(y), span.row(y) + w, copy.begin() + std::size_t(y) * w);
  auto rowAt = [&](int i) { return copy.data() + std::size_t(std::clamp(i, 0, h - 1)) * w; };
  std::vector<std::uint32_t> sum(static_cast<std::size_t>(w) * 4, 0);
  for (int i = -radius; i <= radius; ++i) {
    const std::uint32_t* r = rowAt(i);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) sum[std::size_t(x) * 4 + c] += (r[x] >> (8 * c)) & 0xff;
  }
  for (int y = 0; y < h; ++y) {
    std::uint32_t* out = span.row(y);
    const std::uint32_t* in = rowAt(y + radius + 1);
    const std::uint32_t* gone = rowAt(y - radius);
    for (int x = 0; x < w; ++x) {
      std::uint32_t* s = &sum[std::size_t(x) * 4];
      std::uint32_t v = 0;
      for (int c = 0; c < 4; ++c) {
        v |= static_cast<std::uint32_t>(s[c] * inv + 0.5f) << (8 * c);
        s[c] += ((in[x] >> (8 * c)) & 0xff) - ((gone[x] >> (8 * c)) & 0xff);
      }
      out[x] = v;
    }
  }
}

// A Gaussian blur of standard deviation `sigma` pixels, made of three box blurs whose widths are chosen so
// that their combined variance matches the Gaussian's.
void gaussianBlur(const PixelSpan& span, double sigma) {
  if (!(sigma >= 0.5) || span.width <= 0 || span.height <= 0) return;
  // Beyond this every pixel is the mean of the whole span anyway.
  sigma = std::min(sigma, 4.0 * std::max(span.width, span.height));
  constexpr int kPasses = 3;
  double ideal = std::sqrt(12.0 * sigma * sigma / kPasses + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  int upper = lower + 2;
  double m = (12.0 * sigma * sigma - kPasses * lower * lower - 4.0 * kPasses * lower - 3.0 * kPasses) /
             (-4.0 * lower - 4.0);
  int lowerCount = static_cast<int>(std::lround(m));
  std::vector<std::uint32_t> scratch;
  for (int pass = 0; pass < kPasses; ++pass) {
    int radius = ((pass < lowerCount ? lower : upper) - 1) / 2;
    boxBlurRows(span, radius, scratch);
    boxBlurColumns(span, radius, scratch);
  }
}

// A surface without a device offset over some of another image surface's pixels; it shares them, so the
// other surface must outlive it.
SurfacePtr wrapPixels(cairo_surface_t* surface, const PixelRect& r) {
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint8_t* data = cairo_image_surface_get_data(surface) + r.y * stride + r.x * 4;
  return SurfacePtr(
      cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, r.width, r.height, stride));
}

// A wide blur loses nothing when it runs on a smaller copy: it leaves no detail finer than a few pixels. The
// copy is small enough that the blur there has a radius of about four of its pixels.
int reductionFor(double sigma) {
  return std::clamp(static_cast<int>(sigma / 4), 1, 32);
}

int reducedLength(int length, int reduction) {
  return std::max(1, (length + reduction - 1) / reduction);
}

// Paints `source` over the whole of `target`, scaled to fit, smoothly, with its edge pixels repeated beyond
// it.
void paintScaled(cairo_surface_t* target, cairo_surface_t* source, cairo_filter_t filter) {
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, double(cairo_image_surface_get_width(target)) / cairo_image_surface_get_width(source),
              double(cairo_image_surface_get_height(target)) / cairo_image_surface_get_height(source));
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), filter);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
}

// Blurs every pixel of an image surface in place, with its edge pixels repeated beyond it (hard edges).
void blurSurface(cairo_surface_t* surface, double sigma) {
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int reduction = reductionFor(sigma);
  cairo_surface_flush(surface);
  if (reduction == 1) {
    gaussianBlur(spanOf(surface, {0, 0, w, h}), sigma);
    cairo_surface_mark_dirty(surface);
    return;
  }
  SurfacePtr small(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, reducedLength(w, reduction),
                                              reducedLength(h, reduction)));
  if (cairo_surface_status(small.get()) != CAIRO_STATUS_SUCCESS) return;
  paintScaled(small.get(), surface, CAIRO_FILTER_GOOD);
  cairo_surface_flush(small.get());
  gaussianBlur(spanOf(small.get(), {0, 0, cairo_image_surface_get_width(small.get()),
                                    cairo_image_surface_get_height(small.get())}),
               sigma / reduction);
  cairo_surface_mark_dirty(small.get());
  paintScaled(surface, small.get(), CAIRO_FILTER_BILINEAR);
  cairo_surface_flush(surface);
}

// Raises the saturation of premultiplied pixels, keeping each one's luminance, as the phone's blur materials
// do to keep colour in what they blur.
void saturate(const PixelSpan& span, double amount) {
  for (int y = 0; y < span.height; ++y) {
    std::uint32_t* row = span.row(y);
    for (int x = 0; x < span.width; ++x) {
      std::uint32_t p = row[x];
      int a = int(p >> 24), r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
      double lum = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      auto adjust = [&](int c) { return std::clamp(static_cast<int>(lum + (c - lum) * amount + 0.5), 0, a); };
      row[x] = (std::uint32_t(a) << 24) | (std::uint32_t(adjust(r)) << 16) | (std::uint32_t(adjust(g)) << 8) |
               std::uint32_t(adjust(b));
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Images

SurfacePtr surfaceFromImage(const ljp::Image& image) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0) return nullptr;
  const auto& rgba = image.rgba();
  if (rgba.size() < std::size_t(w) * std::size_t(h) * 4) return nullptr;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  PixelSpan span = spanOf(surface.get(), {0, 0, w, h});
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = span.row(y);
    const std::uint8_t* in = rgba.data() + std::size_t(y) * w * 4;
    for (int x = 0; x < w; ++x, in += 4) {
      std::uint32_t a = in[3];
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

std::shared_ptr<const ljp::Image> imageFromSurface(cairo_surface_t* surface, double scale) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  PixelSpan span = spanOf(surface, {0, 0, w, h});
  std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
  std::uint8_t* out = rgba.data();
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = span.row(y);
    for (int x = 0; x < w; ++x, out += 4) {
      std::uint32_t p = row[x], a = p >> 24;
      if (a == 0) continue;
      auto un = [a](std::uint32_t c) {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      out[0] = un((p >> 16) & 0xff);
      out[1] = un((p >> 8) & 0xff);
      out[2] = un(p & 0xff);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return std::make_shared<ljp::Image>(w, h, std::move(rgba), scale);
}

// Images are immutable, so each is converted once and kept while it lives; the interactive window draws the
// same icons many times a second.
class ImageSurfaceCache {
 public:
  cairo_surface_t* surfaceFor(const std::shared_ptr<const ljp::Image>& image) {
    return entryFor(image).surface.get();
  }
  // A number that no other image that ever passed through the cache has.
  std::uint64_t serialFor(const std::shared_ptr<const ljp::Image>& image) { return entryFor(image).serial; }
  void dropUnused() {
    std::erase_if(entries_, [](const auto& entry) { return entry.second.image.expired(); });
  }

 private:
  struct Entry {
    std::weak_ptr<const ljp::Image> image;
    SurfacePtr surface;
    std::uint64_t serial{0};
  };
  Entry& entryFor(const std::shared_ptr<const ljp::Image>& image) {
    auto it = entries_.find(image.get());
    // A dead image's address may have been reused by a new one.
    if (it != entries_.end() && it->second.image.lock() == image) return it->second;
    Entry& entry = entries_[image.get()];
    entry = Entry{image, surfaceFromImage(*image), ++lastSerial_};
    return entry;
  }
  std::unordered_map<const ljp::Image*, Entry> entries_;
  std::uint64_t lastSerial_{0};
};

ImageSurfaceCache& imageCache() {
  static ImageSurfaceCache cache;
  return cache;
}

// ---------------------------------------------------------------------------------------------------------
// Shapes

void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius) {
  radius = std::min(radius, std::min(w, h) / 2);
  if (!(radius > 0)) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void roundedRectangle(cairo_t* cr, const ljp::Rect& r, double radius) {
  roundedRectangle(cr, r.minX(), r.minY(), std::fabs(r.width()), std::fabs(r.height()), radius);
}

void setColor(cairo_t* cr, const ljp::Color& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// The device-pixel box around a rectangle of user space, rounded outwards.
PixelRect deviceBox(cairo_t* cr, const ljp::Rect& r) {
  double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()};
  double ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    minX = std::min(minX, xs[i]);
    maxX = std::max(maxX, xs[i]);
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
  }
  if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY)) return {};
  constexpr double kLimit = 1 << 20;
  minX = std::clamp(std::floor(minX), -kLimit, kLimit);
  minY = std::clamp(std::floor(minY), -kLimit, kLimit);
  maxX = std::clamp(std::ceil(maxX), -kLimit, kLimit);
  maxY = std::clamp(std::ceil(maxY), -kLimit, kLimit);
  return {int(minX), int(minY), int(maxX - minX), int(maxY - minY)};
}

// How many device pixels one point of user space covers, for radii given in points.
double deviceScale(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
}

// ---------------------------------------------------------------------------------------------------------
// Text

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

// ---------------------------------------------------------------------------------------------------------
// The home screen under every window

struct HomeApp {
  const char* name;
  double r, g, b;
};

constexpr HomeApp kHomeApps[] = {
    {"Messages", 0.30, 0.85, 0.39},   {"Calendar", 0.96, 0.96, 0.96},  {"Photos", 0.98, 0.75, 0.25},
    {"Camera", 0.55, 0.56, 0.60},     {"Maps", 0.36, 0.78, 0.55},      {"Weather", 0.25, 0.60, 0.98},
    {"Clock", 0.10, 0.10, 0.12},      {"Notes", 0.99, 0.85, 0.30},     {"Reminders", 0.97, 0.97, 0.97},
    {"News", 0.98, 0.25, 0.33},       {"Music", 0.99, 0.24, 0.38},     {"Podcasts", 0.66, 0.36, 0.94},
    {"Books", 1.00, 0.58, 0.12},      {"Wallet", 0.12, 0.12, 0.14},    {"Health", 0.98, 0.98, 0.98},
    {"Files", 0.20, 0.52, 0.98},      {"Settings", 0.56, 0.56, 0.60},  {"Compass", 0.15, 0.15, 0.17},
    {"Calculator", 0.98, 0.60, 0.10}, {"Translate", 0.15, 0.35, 0.85},
};
constexpr HomeApp kDockApps[] = {
    {"Phone", 0.30, 0.85, 0.39},
    {"Mail", 0.20, 0.55, 0.98},
    {"Browser", 0.18, 0.62, 0.98},
    {"Music", 0.99, 0.24, 0.38},
};

void drawAppIcon(cairo_t* cr, PangoContext* context, const HomeApp& app, double x, double y, double size,
                 bool withName) {
  const double radius = size * 0.225;
  // A soft shadow under the icon.
  roundedRectangle(cr, x, y + size * 0.03, size, size, radius);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
  cairo_fill(cr);

  cairo_pattern_t* fill = cairo_pattern_create_linear(x, y, x, y + size);
  cairo_pattern_add_color_stop_rgb(fill, 0, std::min(1.0, app.r * 1.12 + 0.06),
                                   std::min(1.0, app.g * 1.12 + 0.06), std::min(1.0, app.b * 1.12 + 0.06));
  cairo_pattern_add_color_stop_rgb(fill, 1, app.r * 0.86, app.g * 0.86, app.b * 0.86);
  roundedRectangle(cr, x, y, size, size, radius);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);

  // A bold initial in a colour that stands out from the icon.
  double lum = 0.2126 * app.r + 0.7152 * app.g + 0.0722 * app.b;
  std::string initial(app.name, 1);
  PangoLayout* glyph = makeLayout(context, initial, size * 0.5);
  PangoFontDescription* bold = pango_font_description_copy(pango_layout_get_font_description(glyph));
  pango_font_description_set_weight(bold, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(glyph, bold);
  pango_font_description_free(bold);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(glyph, &ink, nullptr);
  if (lum > 0.7)
    cairo_set_source_rgba(cr, app.r * 0.35, app.g * 0.35, app.b * 0.35 + 0.1, 0.9);
  else
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
  cairo_move_to(cr, x + (size - ink.width) / 2 - ink.x, y + (size - ink.height) / 2 - ink.y);
  pango_cairo_update_layout(cr, glyph);
  pango_cairo_show_layout(cr, glyph);
  g_object_unref(glyph);

  if (!withName) return;
  PangoLayout* name = makeLayout(context, app.name, 11.5);
  double w = layoutWidth(name);
  double tx = x + (size - w) / 2, ty = y + size + 5;
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_move_to(cr, tx, ty + 0.7);
  pango_cairo_update_layout(cr, name);
  pango_cairo_show_layout(cr, name);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, tx, ty);
  pango_cairo_show_layout(cr, name);
  g_object_unref(name);
}

// A wallpaper with a grid of application icons, a page indicator, a dock and a status bar: what the
// home screen shows before the launcher covers it, so that its blur has something to show.
void drawHomeScreen(cairo_t* cr, PangoContext* context, double width, double height) {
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
  const Glow glows[] = {{0.85, 0.18, 0.55, 0.35, 0.75, 0.95, 0.45}, {0.1, 0.72, 0.6, 0.98, 0.45, 0.62, 0.4}};
  for (const auto& glow : glows) {
    double cx = glow.x * width, cy = glow.y * height, radius = glow.radius * std::max(width, height);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(p, 0, glow.r, glow.g, glow.b, glow.a);
    cairo_pattern_add_color_stop_rgba(p, 1, glow.r, glow.g, glow.b, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }

  // Status bar: the time in the middle, a battery at the right.
  PangoLayout* clock = makeLayout(context, "9:41", 15);
  PangoFontDescription* bold = pango_font_description_copy(pango_layout_get_font_description(clock));
  pango_font_description_set_weight(bold, PANGO_WEIGHT_SEMIBOLD);
  pango_layout_set_font_description(clock, bold);
  pango_font_description_free(bold);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, (width - layoutWidth(clock)) / 2, 2);
  pango_cairo_update_layout(cr, clock);
  pango_cairo_show_layout(cr, clock);
  g_object_unref(clock);
  const double bx = width - 34, by = 6;
  cairo_set_line_width(cr, 1);
  roundedRectangle(cr, bx + 0.5, by + 0.5, 23, 11, 3);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
  cairo_stroke(cr);
  roundedRectangle(cr, bx + 2.5, by + 2.5, 16, 7, 1.5);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  roundedRectangle(cr, bx + 24.5, by + 4, 1.5, 4, 0.7);
  cairo_fill(cr);

  // The icon grid: four columns on a phone held upright, more when the screen is wide.
  const double iconSize = 60;
  const int columns = std::clamp(static_cast<int>(width / 92), 4, 8);
  const double dockHeight = 96;
  const double gap = (width - columns * iconSize) / (columns + 1);
  const double rowStep = iconSize + 30;
  const double top = 34;
  const int rows = std::clamp(static_cast<int>((height - top - dockHeight - 40) / rowStep), 0, 6);
  int index = 0;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col, ++index) {
      const auto& app = kHomeApps[index % std::size(kHomeApps)];
      drawAppIcon(cr, context, app, gap + col * (iconSize + gap), top + row * rowStep, iconSize, true);
    }

  // Page indicator.
  const double dotsY = height - dockHeight - 18;
  for (int i = 0; i < 3; ++i) {
    cairo_arc(cr, width / 2 + (i - 1) * 14, dotsY, 3.5, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, i == 0 ? 0.95 : 0.4);
    cairo_fill(cr);
  }

  // The dock: a frosted bar with four icons without names.
  roundedRectangle(cr, 8, height - dockHeight + 4, width - 16, dockHeight - 12, 26);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.28);
  cairo_fill(cr);
  const int dockCount = static_cast<int>(std::size(kDockApps));
  const double dockGap = (width - 16 - dockCount * iconSize) / (dockCount + 1);
  for (int i = 0; i < dockCount; ++i)
    drawAppIcon(cr, context, kDockApps[i], 8 + dockGap + i * (iconSize + dockGap),
                height - dockHeight + 4 + (dockHeight - 12 - iconSize) / 2, iconSize, false);
}

// ---------------------------------------------------------------------------------------------------------
// Views

// A 64-bit FNV-1a hash of what a rasterised view shows.
class Signature {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ull;
  }
  void add(double v) { add(&v, sizeof v); }
  void add(std::uint64_t v) { add(&v, sizeof v); }
  void add(bool v) { add(std::uint64_t{v}); }
  void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
  void add(const ljp::Rect& r) {
    for (double v : {r.x(), r.y(), r.width(), r.height()}) add(v);
  }
  void add(const std::optional<ljp::Color>& c) {
    add(c.has_value());
    if (c)
      for (double v : {c->r, c->g, c->b, c->a}) add(v);
  }
  void add(const std::string& text) {
    add(std::uint64_t{text.size()});
    add(text.data(), text.size());
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_{14695981039346656037ull};
};

// Adds everything that shows in `view` and its subviews; false when what it shows depends on what lies
// beneath it (a blur-effect view), which a stored picture cannot follow. The root's own alpha is applied
// when the picture is painted, so it is left out.
bool signSubtree(const ljp::View& view, Signature& sig, bool root) {
  if (dynamic_cast<const ljp::EffectView*>(&view)) return false;
  sig.add(std::string(typeid(view).name()));
  sig.add(view.isHidden());
  if (!root) sig.add(view.presentationAlpha());
  sig.add(view.bounds());
  for (double v : {view.center().x, view.center().y, view.transform().a, view.transform().b,
                   view.transform().c, view.transform().d, view.transform().tx, view.transform().ty})
    sig.add(v);
  sig.add(view.backgroundColor());
  sig.add(view.clipsToBounds());
  const ljp::Layer& layer = view.layer();
  sig.add(layer.cornerRadius);
  sig.add(layer.borderWidth);
  sig.add(layer.borderColor);
  sig.add(std::uint64_t{layer.filters ? layer.filters->size() : 0});
  if (layer.filters)
    for (const auto& filter : *layer.filters) {
      if (!filter) continue;
      sig.add(filter->type());
      for (const auto& [key, value] : filter->parameters()) {
        sig.add(key);
        sig.add(std::visit([](auto v) { return static_cast<double>(v); }, value));
      }
    }
  if (auto* label = dynamic_cast<const ljp::Label*>(&view)) {
    sig.add(ljp::utf8FromUtf16(label->text()));
    sig.add(label->textColor());
    sig.add(label->textAlignment());
    sig.add(label->adjustsFontSizeToFitWidth());
    sig.add(label->numberOfLines());
    sig.add(label->fontSize());
  }
  if (auto* imageView = dynamic_cast<const ljp::ImageView*>(&view))
    sig.add(imageView->image() ? imageCache().serialFor(imageView->image()) : std::uint64_t{0});
  sig.add(std::uint64_t{view.subviews().size()});
  for (const auto& subview : view.subviews()) {
    sig.add(static_cast<bool>(subview));
    if (subview && !signSubtree(*subview, sig, false)) return false;
  }
  return true;
}

// The pictures of views whose layers ask to be rasterised: drawn once, then reused while neither they nor
// where they land on the screen change. The legacy background's blurred snapshot is the view that needs it.
class RasterCache {
 public:
  struct Entry {
    std::weak_ptr<const ljp::Object> view;
    std::uint64_t signature{0};
    SurfacePtr pixels;
    double offsetX{0}, offsetY{0};  // the pixels' device offset, as cairo gave the group
  };

  const Entry* find(const ljp::View& view, std::uint64_t signature) const {
    auto it = entries_.find(&view);
    if (it == entries_.end() || it->second.signature != signature) return nullptr;
    if (it->second.view.lock().get() != &view) return nullptr;
    return &it->second;
  }

  void store(const ljp::View& view, std::uint64_t signature, cairo_surface_t* group) {
    cairo_surface_flush(group);
    const int w = cairo_image_surface_get_width(group), h = cairo_image_surface_get_height(group);
    SurfacePtr copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_flush(copy.get());
    const PixelSpan from = spanOf(group, {0, 0, w, h}), to = spanOf(copy.get(), {0, 0, w, h});
    for (int y = 0; y < h; ++y) std::memcpy(to.row(y), from.row(y), std::size_t(w) * 4);
    cairo_surface_mark_dirty(copy.get());
    Entry entry{view.weak_from_this(), signature, std::move(copy)};
    cairo_surface_get_device_offset(group, &entry.offsetX, &entry.offsetY);
    entries_[&view] = std::move(entry);
  }

  void dropUnused() {
    std::erase_if(entries_, [](const auto& entry) { return entry.second.view.expired(); });
  }

 private:
  std::unordered_map<const ljp::View*, Entry> entries_;
};

RasterCache& rasterCache() {
  static RasterCache cache;
  return cache;
}

class Painter {
 public:
  Painter(cairo_t* cr, cairo_surface_t* base) : cr_(cr), base_(base) {
    context_ = pango_cairo_create_context(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted metrics keep text the same width at every scale, so that shrink-to-fit decides the same way
    // in a picture and in the window.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
  }
  ~Painter() { g_object_unref(context_); }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  PangoContext* context() const { return context_; }

  void drawView(const ljp::View& view) {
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
    if (view.clipsToBounds() || blurRadius > 0) {
      roundedRectangle(cr_, bounds, view.clipsToBounds() ? layer.cornerRadius : 0);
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
      Signature sig;
      for (double v : {full.xx, full.yx, full.xy, full.yy, full.x0, full.y0, clipX0, clipY0, clipX1, clipY1})
        sig.add(v);
      rasterized = signSubtree(view, sig, true) && isImage(cairo_get_group_target(cr_));
      signature = sig.value();
    }
    if (rasterized) {
      if (const RasterCache::Entry* entry = rasterCache().find(view, signature)) {
        cairo_identity_matrix(cr_);
        cairo_set_source_surface(cr_, entry->pixels.get(), -entry->offsetX, -entry->offsetY);
        cairo_paint_with_alpha(cr_, alpha);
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
    if (const auto& background = view.backgroundColor(); background && background->a > 0) {
      roundedRectangle(cr_, bounds, layer.cornerRadius);
      setColor(cr_, *background);
      cairo_fill(cr_);
    }
    if (auto* label = dynamic_cast<const ljp::Label*>(&view)) drawLabel(*label);
    if (auto* imageView = dynamic_cast<const ljp::ImageView*>(&view)) drawImage(*imageView);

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
      }
    }

    if (blurRadius > 0) blurGroup(bounds, blurRadius);
    if (rasterized) rasterCache().store(view, signature, groups_.back());
    if (grouped) {
      groups_.pop_back();
      cairo_pop_group_to_source(cr_);
      cairo_paint_with_alpha(cr_, alpha);
    }
    cairo_restore(cr_);
  }

 private:
  static double filterBlurRadius(const ljp::Layer& layer) {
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
  static PixelRect surfacePixels(cairo_surface_t* surface, const PixelRect& deviceRect, PixelRect* inDevice) {
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(surface, &ox, &oy);
    PixelRect extent{-int(ox), -int(oy), cairo_image_surface_get_width(surface),
                     cairo_image_surface_get_height(surface)};
    PixelRect clipped = deviceRect.intersect(extent);
    if (inDevice) *inDevice = clipped;
    return {clipped.x + int(ox), clipped.y + int(oy), clipped.width, clipped.height};
  }

  static bool isImage(cairo_surface_t* surface) {
    return cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
  }

  // Blurs, in place, what the view has drawn into its group, inside its bounds. The pixels at the edge of the
  // bounds are repeated beyond them, so the edges stay hard instead of fading out.
  void blurGroup(const ljp::Rect& bounds, double radius) {
    cairo_surface_t* group = groups_.back();
    if (!isImage(group)) return;
    cairo_surface_flush(group);
    PixelRect area = surfacePixels(group, deviceBox(cr_, bounds), nullptr);
    if (area.isEmpty()) return;
    SurfacePtr pixels = wrapPixels(group, area);
    blurSurface(pixels.get(), radius * deviceScale(cr_));
    cairo_surface_mark_dirty(group);
  }

  // What lies beneath an effect view, blurred, saturated and tinted in the view's style, filling its bounds.
  // "Beneath" is everything drawn so far: the screen's surface with every open group laid over it. It is
  // gathered straight into a reduced copy, where the blur is cheap.
  void drawBackdrop(const ljp::EffectView& view) {
    const ljp::Rect bounds = view.bounds();
    const double sigma = kEffectBlurRadius * deviceScale(cr_);
    const PixelRect screen{0, 0, cairo_image_surface_get_width(base_), cairo_image_surface_get_height(base_)};
    const PixelRect visible = deviceBox(cr_, bounds).intersect(screen);
    if (visible.isEmpty()) return;
    // Sample beyond the view, so that what lies next to it bleeds in as it would through frosted glass.
    const PixelRect area = visible.outset(static_cast<int>(std::ceil(sigma * 2))).intersect(screen);
    const int reduction = reductionFor(sigma);
    const int sw = reducedLength(area.width, reduction), sh = reducedLength(area.height, reduction);

    SurfacePtr backdrop(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh));
    if (cairo_surface_status(backdrop.get()) != CAIRO_STATUS_SUCCESS) return;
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
    const PixelSpan out = spanOf(backdrop.get(), {0, 0, sw, sh});
    gaussianBlur(out, sigma / reduction);
    saturate(out, kEffectSaturation);
    cairo_surface_mark_dirty(backdrop.get());

    cairo_save(cr_);
    roundedRectangle(cr_, bounds, view.layer().cornerRadius);
    cairo_clip(cr_);
    cairo_identity_matrix(cr_);
    cairo_translate(cr_, area.x, area.y);
    cairo_scale(cr_, double(area.width) / sw, double(area.height) / sh);
    cairo_set_source_surface(cr_, backdrop.get(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr_);
    switch (view.blurStyle()) {
      case ljp::kBlurStyleExtraLight:
        cairo_set_source_rgba(cr_, 0.97, 0.97, 0.97, 0.6);
        break;
      case ljp::kBlurStyleLight:
        cairo_set_source_rgba(cr_, 1, 1, 1, 0.4);
        break;
      default:
        cairo_set_source_rgba(cr_, 0.06, 0.06, 0.07, 0.5);
        break;
    }
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  // Lays the text out as the label would at `size`: one line, or wrapped within the width and cut off with
  // an ellipsis where the line limit or the label's height ends it.
  PangoLayout* labelLayout(const std::string& text, double size, int lines, double width, double height) {
    PangoLayout* layout = makeLayout(context_, text, size);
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
  double widestWord(const std::string& text, double size) {
    double widest = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find_first_of(" \n\t", start);
      if (end == std::string::npos) end = text.size();
      if (end > start) {
        PangoLayout* word = makeLayout(context_, text.substr(start, end - start), size);
        widest = std::max(widest, layoutWidth(word));
        g_object_unref(word);
      }
      start = end + 1;
    }
    return widest;
  }

  void drawLabel(const ljp::Label& label) {
    if (label.text().empty()) return;
    const ljp::Rect bounds = label.bounds();
    // Pango measures in 32-bit fixed point: a wider label is drawn as one of this width.
    const double width = std::min(std::fabs(bounds.width()), 1e5), height = std::fabs(bounds.height());
    if (!(width > 0) || !std::isfinite(height)) return;
    const std::string text = ljp::utf8FromUtf16(label.text());
    const int lines = label.numberOfLines();
    double size = label.fontSize() > 0 && std::isfinite(label.fontSize()) ? label.fontSize() : 17.0;

    pango_cairo_update_context(cr_, context_);
    PangoLayout* layout = labelLayout(text, size, lines, width, height);
    if (label.adjustsFontSizeToFitWidth()) {
      // Shrink until the text fits, but no further than a size that is still legible. Unhinted text scales
      // in proportion to its size, so each step can aim straight at the size that fits.
      const double minimum = std::min(size, std::max(6.0, size * 0.35));
      const double widestAtStart = lines == 1 ? 0 : widestWord(text, size);
      const double startSize = size;
      for (int step = 0; step < 16 && size > minimum; ++step) {
        double needed = lines == 1 ? layoutWidth(layout) : widestAtStart * size / startSize;
        bool fits = needed <= width && (lines == 1 || !pango_layout_is_ellipsized(layout));
        if (fits) break;
        double next = size * 0.92;
        if (needed > width) next = std::min(next, size * width / needed);
        size = std::max(minimum, next);
        g_object_unref(layout);
        layout = labelLayout(text, size, lines, width, height);
      }
    }
    if (lines == 1 && layoutWidth(layout) > width) {
      pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    PangoAlignment alignment = PANGO_ALIGN_LEFT;
    if (label.textAlignment() == ljp::kTextAlignmentCenter) alignment = PANGO_ALIGN_CENTER;
    if (label.textAlignment() == ljp::kTextAlignmentRight) alignment = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(layout, alignment);

    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double textWidth = double(logical.width) / PANGO_SCALE;
    const double textHeight = double(logical.height) / PANGO_SCALE;
    double x = bounds.minX();
    // A layout without a width does not align itself.
    if (pango_layout_get_width(layout) < 0) {
      if (alignment == PANGO_ALIGN_CENTER) x += (width - textWidth) / 2;
      if (alignment == PANGO_ALIGN_RIGHT) x += width - textWidth;
    }
    const double y = bounds.minY() + (height - textHeight) / 2;
    setColor(cr_, label.textColor().value_or(ljp::Color::black()));
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    g_object_unref(layout);
  }

  void drawImage(const ljp::ImageView& view) {
    const auto& image = view.image();
    if (!image) return;
    cairo_surface_t* surface = imageCache().surfaceFor(image);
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

  cairo_t* cr_;
  cairo_surface_t* base_;
  PangoContext* context_{nullptr};
  // The targets of the groups open now, outermost first.
  std::vector<cairo_surface_t*> groups_;
};

// The home screen depends only on the screen's size and the scale, so it is drawn once and reused.
struct HomeScreenCache {
  double width{0}, height{0}, scale{0};
  SurfacePtr surface;
};

cairo_surface_t* homeScreen(double width, double height, double scale, int pixelWidth, int pixelHeight) {
  static HomeScreenCache cache;
  if (cache.surface && cache.width == width && cache.height == height && cache.scale == scale)
    return cache.surface.get();
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight));
  cairo_t* cr = cairo_create(surface.get());
  cairo_scale(cr, scale, scale);
  {
    Painter painter(cr, surface.get());
    drawHomeScreen(cr, painter.context(), width, height);
  }
  cairo_destroy(cr);
  cache = HomeScreenCache{width, height, scale, std::move(surface)};
  return cache.surface.get();
}

}  // namespace

SurfacePtr renderScreenSurface(double scale) {
  auto screen = ljp::Screen::mainScreen();
  if (!screen || !(scale > 0) || !std::isfinite(scale)) return nullptr;
  const ljp::Size size = screen->bounds().size;
  const double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
  if (!(pw >= 1 && ph >= 1 && pw <= 32767 && ph <= 32767)) return nullptr;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pw), int(ph)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;

  cairo_t* cr = cairo_create(surface.get());
  cairo_set_source_surface(cr, homeScreen(size.width, size.height, scale, int(pw), int(ph)), 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_scale(cr, scale, scale);
  {
    Painter painter(cr, surface.get());
    for (const auto& window : ljp::Window::allWindows())
      if (window) painter.drawView(*window);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  rasterCache().dropUnused();
  imageCache().dropUnused();
  return surface;
}

std::shared_ptr<const ljp::Image> renderScreen() {
  SurfacePtr surface = renderScreenSurface(kRenderScale);
  if (!surface) return nullptr;
  return imageFromSurface(surface.get(), kRenderScale);
}

bool renderPng(const std::string& file, std::string* error) {
  SurfacePtr surface = renderScreenSurface(kRenderScale);
  if (!surface) {
    if (error)
      *error =
          "cannot render " + file + ": " +
          (ljp::Screen::mainScreen() ? "the screen is too large to draw" : "the device has no main screen");
    return false;
  }
  cairo_status_t status = cairo_surface_write_to_png(surface.get(), file.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = "cannot write " + file + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

void installSnapshotProvider() {
  ljp::Screen::setSnapshotProvider([]() -> std::shared_ptr<const ljp::Image> {
    if (auto image = renderScreen()) return image;
    // Without a main screen there is nothing to draw: an empty image, as the platform gives itself.
    return std::make_shared<const ljp::Image>(0, 0, std::vector<std::uint8_t>{});
  });
}

}  // namespace host
