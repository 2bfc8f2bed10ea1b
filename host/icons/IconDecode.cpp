/*
 * Draws an icon file of a known type into a square or rectangle of the asked size and returns its
 * pixels. decodeIcon() checks the limits, picks the drawing function from a table by type and
 * hands it a cairo context; bitmaps go through paintCentred(), while SVG is rendered straight into
 * the target. Whatever fails on the way gives an empty IconPixels, and a half-drawn target is
 * discarded.
 */
#include "icons/IconDecode.h"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/StraightPixels.h"
#include "icons/XpmDecode.h"

namespace host {

namespace {

// Lets the early returns below release their surface, including one cairo returned in an error
// state.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A compressed SVG document inflates to no more than this.
constexpr std::size_t kMaxInflatedSvgBytes = 16u << 20;

// A bitmap scaled to fit the icon's square, its shape kept, centred.
void paintCentred(cairo_t* cr, cairo_surface_t* source, int width, int height) {
  const double sw = cairo_image_surface_get_width(source), sh = cairo_image_surface_get_height(source);
  // The smaller ratio fits both sides: a 48 x 24 picture in 96 x 96 gets k = 2 and is moved down
  // by (96 - 48) / 2 = 24. The move comes before the scaling because it is in target pixels.
  const double k = std::min(width / sw, height / sh);
  cairo_translate(cr, (width - sw * k) / 2, (height - sh * k) / 2);
  cairo_scale(cr, k, k);
  cairo_set_source_surface(cr, source, 0, 0);
  // The filter belongs to the pattern, so it must be set after the source that creates it.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
}

bool drawPng(cairo_t* cr, std::string_view bytes, int width, int height) {
  int w = 0, h = 0;
  if (!pngHeaderSize(bytes, &w, &h)) return false;
  struct Reader {
    std::string_view bytes;
    std::size_t at;
  } reader{bytes, 0};
  Surface source(cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // `at` never passes the size, so the subtraction cannot wrap. cairo needs exactly `length`
        // bytes; a file that ends early is an error, not a short read.
        if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes.data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader));
  // cairo reports failure through the surface's status, not by a null pointer.
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) return false;
  paintCentred(cr, source.get(), width, height);
  return true;
}

bool drawSvg(cairo_t* cr, std::string_view bytes, int width, int height) {
  GError* failure = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &failure);
  if (failure) g_error_free(failure);
  if (!handle) return false;
  RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  // The renderer itself fits the document into the viewport with its proportions kept, so
  // paintCentred() is not needed.
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, nullptr);
  g_object_unref(handle);
  return drawn;
}

// A gzip-compressed SVG document, inflated here within a bound rather than by the renderer without one.
bool drawSvgz(cairo_t* cr, std::string_view bytes, int width, int height) {
  GZlibDecompressor* inflater = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
  std::string document;
  char buffer[65536];
  bool done = false;
  while (!done) {
    gsize read = 0, written = 0;
    GError* failure = nullptr;
    const GConverterResult result =
        g_converter_convert(G_CONVERTER(inflater), bytes.data(), bytes.size(), buffer, sizeof buffer,
                            G_CONVERTER_INPUT_AT_END, &read, &written, &failure);
    if (failure) g_error_free(failure);
    if (result == G_CONVERTER_ERROR) break;
    bytes.remove_prefix(read);
    document.append(buffer, written);
    // Checked after the append, so the text can pass the bound by less than one buffer before it
    // is refused. Leaving here keeps `done` false, and nothing is drawn.
    if (document.size() > kMaxInflatedSvgBytes) break;
    done = result == G_CONVERTER_FINISHED;
    // Nothing taken and nothing given: the input is cut short.
    if (!done && read == 0 && written == 0) break;
  }
  g_object_unref(inflater);
  return done && drawSvg(cr, document, width, height);
}

// An XPM picture, decoded by gdk-pixbuf (see decodeXpm) and drawn as a PNG is.
bool drawXpm(cairo_t* cr, std::string_view bytes, int width, int height) {
  auto picture = decodeXpm(bytes, kMaxIconSourcePixels);
  if (!picture) return false;
  Surface source(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture->width, picture->height));
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) return false;
  // Direct writes to the pixels must stand between this flush and the mark_dirty below, or cairo
  // may use stale contents.
  cairo_surface_flush(source.get());
  unsigned char* data = cairo_image_surface_get_data(source.get());
  const int stride = cairo_image_surface_get_stride(source.get());
  const std::uint8_t* in = picture->rgba.data();
  for (int y = 0; y < picture->height; ++y) {
    // Rows are found by the stride, in bytes, which cairo may make longer than the width needs.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < picture->width; ++x, in += 4) {
      const std::uint32_t a = in[3];
      // cairo's ARGB32 holds colours already multiplied by alpha. Adding 127 rounds to nearest:
      // 200 at alpha 128 gives 25727 / 255 = 100, and 255 gives the alpha itself.
      auto premultiplied = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      // Written as one 32-bit word because cairo defines the format in the machine's own byte
      // order.
      row[x] = (a << 24) | (premultiplied(in[0]) << 16) | (premultiplied(in[1]) << 8) | premultiplied(in[2]);
    }
  }
  cairo_surface_mark_dirty(source.get());
  paintCentred(cr, source.get(), width, height);
  return true;
}

// Ties a type to its drawing function, which returns false when the bytes cannot be drawn. A new
// kind needs only a function and a row.
struct Decoder {
  const char* type;  // as kIconKinds names it
  bool (*draw)(cairo_t* cr, std::string_view bytes, int width, int height);
};

// One row for each kind of picture the icons come in.
constexpr Decoder kDecoders[] = {
    {"png", drawPng},
    {"svg", drawSvg},
    {"svgz", drawSvgz},
    {"xpm", drawXpm},
};

}  // namespace

IconPixels decodeIcon(std::string_view type, std::string_view bytes, int width, int height) {
  // Checked before anything is allocated or parsed, so the drawing functions can count on a
  // positive, bounded size.
  if (width <= 0 || height <= 0 || width > kMaxIconDrawnPixels || height > kMaxIconDrawnPixels ||
      bytes.size() > kMaxIconFileBytes)
    return {};
  const Decoder* decoder = nullptr;
  for (const auto& d : kDecoders)
    if (type == d.type) decoder = &d;
  if (!decoder) return {};
  // A new image surface is fully transparent, so the margins beside a picture of another shape
  // stay clear.
  Surface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_t* cr = cairo_create(target.get());
  const bool drawn = decoder->draw(cr, bytes, width, height);
  cairo_destroy(cr);
  // Errors from creating the target are caught here too: drawing on a failed surface does nothing,
  // and its status persists.
  if (!drawn || cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) return {};
  return straightPixelsOf(target.get());
}

}  // namespace host
