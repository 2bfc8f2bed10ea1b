// Gives writePng: a picture of one colour written as a PNG file, for tests of the icons a catalogue reads;
// and pngPixel, one pixel of a PNG file.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace lj::test {

// Makes the folders on the way as needed.
inline void writePng(const std::filesystem::path& file, int width, int height, double r, double g, double b) {
  std::filesystem::create_directories(file.parent_path());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, file.c_str());
  cairo_surface_destroy(s);
}

// The colour {r, g, b, a} (premultiplied) at pixel (x, y) of a PNG file; all -1 when it cannot be read or the
// pixel is outside it.
inline std::array<int, 4> pngPixel(const std::string& file, int x, int y) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  std::array<int, 4> rgba{-1, -1, -1, -1};
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 &&
      x < cairo_image_surface_get_width(png) && y < cairo_image_surface_get_height(png)) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png) +
                                                             y * cairo_image_surface_get_stride(png));
    const std::uint32_t p = row[x];
    rgba = {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff), int(p >> 24)};
  }
  cairo_surface_destroy(png);
  return rgba;
}

}  // namespace lj::test
