// Gives writePng: a picture of one colour written as a PNG file, for tests of the icons a catalogue reads.
#pragma once

#include <cairo.h>

#include <filesystem>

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

}  // namespace lj::test
