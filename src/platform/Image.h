// A bitmap image: its size in points and its pixels, 8-bit RGBA, not premultiplied, row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace ljp {

class Image {
 public:
  Image(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> rgba, double scale = 1.0);

  // The image of that name from the host application's resources (see setResourceFolder), or nullptr.
  static std::shared_ptr<const Image> named(const std::string& name);
  // Where `named` looks for "<name>.png"; nothing is found until the host sets one.
  static void setResourceFolder(const std::string& folder);
  // Decodes a PNG file; nullptr when it cannot be read. The decoder is installed by the host (see
  // setPngDecoder); without one nothing decodes.
  static std::shared_ptr<const Image> fromPngFile(const std::string& path);
  using PngDecoder = std::shared_ptr<const Image> (*)(const std::string& path);
  static void setPngDecoder(PngDecoder decoder);

  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  double scale() const { return scale_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  int pixelWidth_;
  int pixelHeight_;
  std::vector<std::uint8_t> rgba_;
  double scale_;
};

}  // namespace ljp
