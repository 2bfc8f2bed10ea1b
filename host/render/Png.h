// PNG files decoded with cairo into the platform's images (RGBA, not premultiplied).
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "platform/Image.h"

class Png {
 public:
  // Decodes a PNG file at that scale (pixels per point); nullptr when it is missing, not a PNG, damaged or
  // larger than kMaxDimension pixels on a side.
  static std::shared_ptr<const ljp::Image> decodeFile(const std::string& path, double scale = 1.0);
  // The pixels of a cairo image surface (ARGB32 or RGB24) as an image at that scale.
  static std::shared_ptr<const ljp::Image> imageFromSurface(cairo_surface_t* surface, double scale);
  // Makes the platform decode PNG files with decodeFile (images whose file name ends in "@2x.png" get scale
  // 2).
  static void install();

  static constexpr int kMaxDimension = 4096;
};
