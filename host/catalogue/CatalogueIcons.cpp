/*
 * Turns icon files into platform images: PNG and XPM through cairo, SVG through librsvg. square
 * and checked give out images that carry a function instead of pixels; that function reads and
 * draws the file through drawFile, and falls back to the grey tile when nothing comes back. Both
 * keep their images in maps until clear(), but only checked compares the file's stamp with the one
 * it has kept.
 */
#include "catalogue/CatalogueIcons.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "LazyLibrary.h"
#include "catalogue/XpmDecode.h"
#include "render/Png.h"
#include "render/Shapes.h"
#include "render/Surfaces.h"

namespace host {

namespace {

using Pixels = std::vector<std::uint8_t>;

// librsvg, opened when the first SVG icon is drawn: it brings an XML parser and image loaders that a host
// drawing no SVG never needs. Without it, SVG icons show the placeholder.
struct Rsvg {
  decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
  decltype(&rsvg_handle_render_document) renderDocument = nullptr;

  // Both statics are set up on the first call only, so later calls reuse the same bound functions.
  // A null result makes drawFile draw nothing, which ends in the placeholder.
  static const Rsvg* load() {
    static host::LazyLibrary library("librsvg-2.so.2");
    static const Rsvg functions = [] {
      Rsvg loaded;
      library.bind(loaded.newFromData, "rsvg_handle_new_from_data");
      library.bind(loaded.renderDocument, "rsvg_handle_render_document");
      return loaded;
    }();
    return library.ok() ? &functions : nullptr;
  }
};

bool endsWith(const std::string& path, std::string_view tail) {
  return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
}

// librsvg reads the compressed form as well.
bool isSvg(const std::string& path) {
  return endsWith(path, ".svg") || endsWith(path, ".svgz");
}

// The size a PNG's header claims, read before cairo sees the data: a decoder allocates what the header says.
bool pngSize(const std::string& bytes, int* width, int* height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes cover all that is read here: the signature in bytes 0 to 7, the first chunk's length
  // and type in 8 to 15, the width in 16 to 19 and the height in 20 to 23.
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return false;
  auto be32 = [&](std::size_t at) {
    // Through unsigned char, since a plain char of 0x80 or more could be negative and would fill
    // the upper bits.
    auto b = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(bytes[at + i])}; };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  };
  std::uint32_t w = be32(16), h = be32(20);
  // A zero side is refused because drawFile divides by both sides of the picture.
  if (w == 0 || h == 0 || w > CatalogueIcons::kMaxSourcePixels || h > CatalogueIcons::kMaxSourcePixels)
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

Surface decodePng(const std::string& bytes) {
  int w = 0, h = 0;
  if (!pngSize(bytes, &w, &h)) return nullptr;
  struct Reader {
    const std::string* bytes;
    std::size_t at;
  } reader{&bytes, 0};
  // cairo pulls the bytes through the callback before this call returns, so a reader on the stack
  // lives long enough. A request past the end is an error, not a short read.
  Surface surface(cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader));
  // On failure cairo returns a surface in an error state rather than null, so the status has to be
  // asked.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

Surface decodeXpmSurface(const std::string& bytes) {
  auto picture = decodeXpm(bytes, CatalogueIcons::kMaxSourcePixels);
  if (!picture) return nullptr;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture->width, picture->height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Writing to the pixels directly needs a flush before and mark_dirty after, or cairo may go on
  // using what it knew of the surface.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const std::uint8_t* in = picture->rgba.data();
  for (int y = 0; y < picture->height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < picture->width; ++x, in += 4) {
      const std::uint32_t a = in[3];
      // ARGB32 stores colours multiplied by their alpha. Adding 127 rounds to the nearest: 200 at
      // alpha 128 gives 25727 / 255 = 100, and at alpha 255 a colour stays as it is.
      auto premultiplied = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (premultiplied(in[0]) << 16) | (premultiplied(in[1]) << 8) | premultiplied(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// A raster picture of the type its name says.
Surface decodeRaster(const std::string& path, const std::string& bytes) {
  // A name without .xpm at its end is tried as a PNG, where the signature check turns other
  // formats away.
  return endsWith(path, ".xpm") ? decodeXpmSurface(bytes) : decodePng(bytes);
}

// Draws the picture in `path` into a width x height surface, fitted with its proportions kept and centred;
// nothing when it cannot be read, decoded or is past the bounds.
Pixels drawFile(const std::string& path, int width, int height) {
  auto bytes = CatalogueFs::read(path, CatalogueIcons::kMaxFileBytes);
  if (!bytes) return {};
  Surface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_t* cr = cairo_create(target.get());
  bool drawn = false;
  if (isSvg(path)) {
    const Rsvg* rsvg = Rsvg::load();
    RsvgHandle* handle =
        rsvg ? rsvg->newFromData(reinterpret_cast<const guint8*>(bytes->data()), bytes->size(), nullptr)
             : nullptr;
    if (handle) {
      // librsvg itself fits the document into the viewport with its proportions kept, so this
      // branch needs no scaling of its own.
      RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
      drawn = rsvg->renderDocument(handle, cr, &viewport, nullptr);
      g_object_unref(handle);
    }
  } else if (Surface source = decodeRaster(path, *bytes)) {
    double sw = cairo_image_surface_get_width(source.get()),
           sh = cairo_image_surface_get_height(source.get());
    // The smaller ratio makes both sides fit: 200 x 100 into 64 x 64 gives k = 0.32, a picture of
    // 64 x 32 moved down by 16. The move comes before the scale so that it counts in target
    // pixels.
    double k = std::min(width / sw, height / sh);
    cairo_translate(cr, (width - sw * k) / 2, (height - sh * k) / 2);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    drawn = true;
  }
  cairo_destroy(cr);
  // An empty result stands for every failure; the functions inside the images answer it with the
  // placeholder.
  if (!drawn || cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) return {};
  auto image = imageFromSurface(target.get(), 1.0);
  return image ? image->rgba() : Pixels();
}

// A rounded grey tile, as an application without a picture of its own shows.
Pixels drawPlaceholder(int width, int height) {
  Surface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_t* cr = cairo_create(target.get());
  // The tile is as wide as the shorter side and centred: in 64 x 32 it is 32 wide and starts at x
  // = 16. The rest stays transparent, as a new surface is.
  const double side = std::min(width, height);
  iconSquare(cr, (width - side) / 2, (height - side) / 2, side);
  cairo_set_source_rgb(cr, 0.72, 0.74, 0.78);
  cairo_fill(cr);
  cairo_destroy(cr);
  auto image = imageFromSurface(target.get(), 1.0);
  return image ? image->rgba() : Pixels();
}

int pixelSide(int size) {
  // Never below 1, so that a small size cannot ask for a surface without pixels.
  return std::max(1, static_cast<int>(std::lround(size * CatalogueIcons::kPixelsPerPoint)));
}

}  // namespace

// Does not look at the file: a missing one still gives an image, with the placeholder as its
// pixels. The image for a path and size stays the same until clear(), even when the file changes.
std::shared_ptr<const ljp::Image> CatalogueIcons::square(const std::string& path, int size) {
  if (size <= 0) return nullptr;
  auto& icon = squares_[{path, size}];
  if (!icon) {
    const int side = pixelSide(size);
    icon = std::make_shared<ljp::Image>(side, side, CatalogueIcons::kPixelsPerPoint,
                                        [path, side, decodes = decodes_] {
                                          ++*decodes;
                                          Pixels pixels = drawFile(path, side, side);
                                          return pixels.empty() ? drawPlaceholder(side, side) : pixels;
                                        });
  }
  return icon;
}

// Answers only for a file that is there now and has a PNG header, and nullptr otherwise, so that
// the caller can tell. The stamp is taken again on each call; an SVG, a folder, a missing file or
// a size of zero or less also drops what was kept for the path.
std::shared_ptr<const ljp::Image> CatalogueIcons::checked(const std::string& path, int size) {
  auto stamp = size > 0 && !isSvg(path) ? CatalogueFs::stamp(path) : std::nullopt;
  if (!stamp || stamp->folder) {
    checked_.erase(path);
    return nullptr;
  }
  auto it = checked_.find(path);
  // A changed stamp replaces the whole entry, so no size made from the earlier contents is left
  // behind.
  if (it == checked_.end() || !(it->second.stamp == *stamp))
    it = checked_.insert_or_assign(path, Checked{*stamp, {}}).first;
  // The slot is made before the header is read. A file that is no PNG leaves nullptr in it, and
  // the next call with the same stamp and size returns that without reading again.
  auto [sized, made] = it->second.bySize.try_emplace(size);
  if (!made) return sized->second;

  auto header = CatalogueFs::head(path, 24);
  int sw = 0, sh = 0;
  if (!header || !pngSize(*header, &sw, &sh)) return nullptr;
  // Pixels enough for the size drawn, and no more than the picture has.
  const int longer = std::max(sw, sh);
  const int target = std::min(longer, pixelSide(size));
  // For a side of 96, a 512 x 256 picture becomes 96 x 48, while one of 32 x 16 keeps its own
  // size. The lower bound of 1 is for very narrow pictures: 1000 x 1 would round to a height of 0.
  const int w = std::max(1, static_cast<int>(std::lround(double(sw) * target / longer)));
  const int h = std::max(1, static_cast<int>(std::lround(double(sh) * target / longer)));
  // The scale is the pixels per point really reached: 32 pixels for a size of 48 give 0.67, so the
  // longer side still measures 48 points.
  sized->second = std::make_shared<ljp::Image>(w, h, double(target) / size, [path, w, h, decodes = decodes_] {
    ++*decodes;
    Pixels pixels = drawFile(path, w, h);
    return pixels.empty() ? drawPlaceholder(w, h) : pixels;
  });
  return sized->second;
}

std::shared_ptr<const ljp::Image> CatalogueIcons::placeholder(int size) {
  // One map for the whole process, never freed and not emptied by clear(). Unlike the other
  // images, these are drawn at once.
  static auto* made = new std::map<int, std::shared_ptr<const ljp::Image>>;
  if (size <= 0) return nullptr;
  auto& icon = (*made)[size];
  if (!icon) {
    const int side = pixelSide(size);
    icon = std::make_shared<ljp::Image>(side, side, drawPlaceholder(side, side),
                                        CatalogueIcons::kPixelsPerPoint);
  }
  return icon;
}

// Images already handed out live on with whoever holds them; the next request makes new ones.
void CatalogueIcons::clear() {
  squares_.clear();
  checked_.clear();
}

}  // namespace host
