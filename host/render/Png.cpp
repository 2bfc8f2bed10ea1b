#include "render/Png.h"

#include <cairo.h>

#include <cstdint>
#include <fstream>

#include "render/Surfaces.h"

namespace host {

namespace {

// The size from the PNG header, read before cairo sees the file: a header that claims a huge picture would
// make the decoder allocate gigabytes for an icon.
bool headerSizeAcceptable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[24];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (int i = 0; i < 8; ++i)
    if (header[i] != kSignature[i]) return false;
  auto be32 = [&](int at) {
    return (std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
           (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]};
  };
  std::uint32_t width = be32(16), height = be32(20);
  return width > 0 && height > 0 && width <= Png::kMaxDimension && height <= Png::kMaxDimension;
}

}  // namespace

std::shared_ptr<const ljp::Image> Png::decodeFile(const std::string& path, double scale) {
  if (!(scale > 0) || !headerSizeAcceptable(path)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  auto image =
      cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS ? imageFromSurface(surface, scale) : nullptr;
  cairo_surface_destroy(surface);
  return image;
}

void Png::install() {
  ljp::Image::setPngDecoder([](const std::string& path) {
    bool retina = path.size() >= 7 && path.compare(path.size() - 7, 7, "@2x.png") == 0;
    return decodeFile(path, retina ? 2.0 : 1.0);
  });
}

}  // namespace host
