/*
 * Makes icon images whose pixels are decoded later, and keeps them by path and size. One way in
 * makes the image from the path alone; the other first compares the file's stamp and reads its
 * header to fix the dimensions. Both tie the image to a decoding job: the first draw submits it,
 * and draws show a grey tile until it is done. Images share ownership of the job and the decode
 * counter, so they can outlive the object that made them.
 */
#include "apps/CatalogueIcons.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "icons/IconDecoder.h"
#include "render/Shapes.h"
#include "render/Surfaces.h"

namespace host {

namespace {

using Pixels = std::vector<std::uint8_t>;

bool isSvg(const std::string& path) {
  const std::string type = iconTypeOf(path);
  return type == "svg" || type == "svgz";
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A rounded grey tile, as an application without a picture of its own shows.
Pixels drawPlaceholder(int width, int height) {
  Surface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_t* cr = cairo_create(target.get());
  const double side = std::min(width, height);
  // The tile is centred: an area of 48 by 20 gets a side of 20 at x 14, y 0.
  iconSquare(cr, (width - side) / 2, (height - side) / 2, side);
  cairo_set_source_rgb(cr, 0.72, 0.74, 0.78);
  cairo_fill(cr);
  cairo_destroy(cr);
  auto image = imageFromSurface(target.get(), 1.0);
  return image ? image->rgba() : Pixels();
}

// An icon decoded by the icon service when first drawn: the placeholder stands in until its pixels come, and
// stays when they cannot be had.
std::shared_ptr<const ljp::Image> deferredIcon(const std::string& path, int width, int height, double scale,
                                               std::shared_ptr<std::size_t> decodes) {
  auto job = std::make_shared<IconDecoder::Job>();
  job->path = path;
  job->type = iconTypeOf(path);
  job->width = width;
  job->height = height;
  // A job that starts as Failed never passes the Idle test below, so it is neither submitted nor
  // counted.
  if (job->type.empty()) job->state = IconDecoder::Job::State::Failed;
  auto icon = std::make_shared<ljp::Image>(width, height, scale, [job, decodes] {
    using State = IconDecoder::Job::State;
    if (job->state == State::Idle) {
      ++*decodes;
      IconDecoder::shared().submit(job);
    }
    if (job->state != State::Done) return drawPlaceholder(job->width, job->height);
    // The image holds the pixels from now on; should it let them go, they are decoded again.
    job->state = State::Idle;
    return std::move(job->pixels);
  });
  job->image = icon;
  return icon;
}

int pixelSide(int size) {
  return std::max(1, static_cast<int>(std::lround(size * CatalogueIcons::kPixelsPerPoint)));
}

}  // namespace

std::shared_ptr<const ljp::Image> CatalogueIcons::square(const std::string& path, int size) {
  if (size <= 0) return nullptr;
  auto& icon = squares_[{path, size}];
  if (!icon) {
    const int side = pixelSide(size);
    icon = deferredIcon(path, side, side, CatalogueIcons::kPixelsPerPoint, decodes_);
  }
  return icon;
}

std::shared_ptr<const ljp::Image> CatalogueIcons::checked(const std::string& path, int size) {
  // A size of zero or less, an SVG path, a file without a stamp and a folder all end alike: the
  // path's images of every size are forgotten.
  auto stamp = size > 0 && !isSvg(path) ? CatalogueFs::stamp(path) : std::nullopt;
  if (!stamp || stamp->folder) {
    checked_.erase(path);
    return nullptr;
  }
  auto it = checked_.find(path);
  if (it == checked_.end() || !(it->second.stamp == *stamp))
    it = checked_.insert_or_assign(path, Checked{*stamp, {}}).first;
  // The null put in here stays when the header is refused, so the same stamp and size get that
  // answer without another read.
  auto [sized, made] = it->second.bySize.try_emplace(size);
  if (!made) return sized->second;

  auto header = CatalogueFs::head(path, 24);
  int sw = 0, sh = 0;
  if (!header || !pngHeaderSize(*header, &sw, &sh)) return nullptr;
  // Pixels enough for the size drawn, and no more than the picture has.
  const int longer = std::max(sw, sh);
  // For 32 points, a 1000 by 500 picture gives 64 by 32 pixels at scale 2; a 40 by 20 one stays
  // whole at scale 1.25.
  const int target = std::min(longer, pixelSide(size));
  const int w = std::max(1, static_cast<int>(std::lround(double(sw) * target / longer)));
  const int h = std::max(1, static_cast<int>(std::lround(double(sh) * target / longer)));
  sized->second = deferredIcon(path, w, h, double(target) / size, decodes_);
  return sized->second;
}

std::shared_ptr<const ljp::Image> CatalogueIcons::placeholder(int size) {
  // Shared by the whole process and never freed; clear() leaves it alone.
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

void CatalogueIcons::clear() {
  squares_.clear();
  checked_.clear();
}

}  // namespace host
