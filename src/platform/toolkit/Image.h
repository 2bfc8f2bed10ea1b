// A bitmap image: its size in points and its pixels, 8-bit RGBA, not premultiplied, row by row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Geometry.h"

namespace ljp {

class Image {
 public:
  Image(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> rgba, double scale = 1.0);
  // A deferred image: its size is known now, its pixels are made by `source` when they are first read. The
  // pixels of all deferred images together are kept within a budget; the least recently read are let go first
  // and made again when read again. A source that gives the wrong amount of data is padded or cut.
  using PixelSource = std::function<std::vector<std::uint8_t>()>;
  Image(int pixelWidth, int pixelHeight, double scale, PixelSource source);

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
  // For a deferred image the reference lasts until the pixels of another deferred image are read.
  const std::vector<std::uint8_t>& rgba() const;
  // Whether the pixels are in memory now (always, for an image that is not deferred).
  bool hasPixels() const;
  // For a deferred image whose source gave stand-in pixels while the real ones were being made elsewhere:
  // lets go of the pixels held, so that the next read asks the source again, and counts a new generation.
  void refresh() const;
  // How many times refresh() was called: pixels made from an image before are stale when it changed.
  std::uint64_t generation() const;
  // The bytes of pixels that deferred images may hold together (64 MiB unless set).
  static void setDeferredPixelBudget(std::size_t bytes);
  static std::size_t deferredPixelBytes();

  struct Deferred;  // the pixels of a deferred image and their place among the recently read

 private:
  int pixelWidth_;
  int pixelHeight_;
  std::vector<std::uint8_t> rgba_;
  double scale_;
  std::shared_ptr<Deferred> deferred_;
};

}  // namespace ljp
