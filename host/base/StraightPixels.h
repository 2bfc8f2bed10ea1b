// The pixels of a cairo image surface as straight (not premultiplied) RGBA, row by row: what the platform's
// images hold. Header-only, so that the icon service converts its pictures without the platform library.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace host {

// Empty for a surface that is not an ARGB32 or RGB24 image surface with pixels.
inline std::vector<std::uint8_t> straightPixelsOf(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return {};
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return {};
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || w <= 0 || h <= 0) return {};
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
  std::uint8_t* out = rgba.data();
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
    for (int x = 0; x < w; ++x, out += 4) {
      // RGB24 leaves the top byte undefined: such a surface is opaque.
      const std::uint32_t p = row[x], a = format == CAIRO_FORMAT_RGB24 ? 255 : p >> 24;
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
  return rgba;
}

}  // namespace host
