// PNG files decoded with cairo into the platform's images (RGBA, not premultiplied).
#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/Image.h"

namespace host {

class Png {
 public:
  // Decodes a PNG file at that scale (pixels per point); nullptr when it is missing, not a PNG, damaged or
  // larger than kMaxDimension pixels on a side.
  static std::shared_ptr<const ljp::Image> decodeFile(const std::string& path, double scale = 1.0);
  // Makes the platform decode PNG files with decodeFile (images whose file name ends in "@2x.png" get scale
  // 2).
  static void install();

  static constexpr int kMaxDimension = 4096;
};

}  // namespace host
