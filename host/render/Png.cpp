#include "render/Png.h"

#include <cstdint>
#include <fstream>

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

std::shared_ptr<const ljp::Image> Png::imageFromSurface(cairo_surface_t* surface, double scale) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || width <= 0 || height <= 0) return nullptr;

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      // Cairo keeps native-endian 32-bit pixels with the colour premultiplied by alpha.
      std::uint32_t p = row[x];
      std::uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255 : p >> 24;
      std::uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (a != 0 && a != 255) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      out[0] = static_cast<std::uint8_t>(r > 255 ? 255 : r);
      out[1] = static_cast<std::uint8_t>(g > 255 ? 255 : g);
      out[2] = static_cast<std::uint8_t>(b > 255 ? 255 : b);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return std::make_shared<ljp::Image>(width, height, std::move(rgba), scale);
}

void Png::install() {
  ljp::Image::setPngDecoder([](const std::string& path) {
    bool retina = path.size() >= 7 && path.compare(path.size() - 7, 7, "@2x.png") == 0;
    return decodeFile(path, retina ? 2.0 : 1.0);
  });
}
