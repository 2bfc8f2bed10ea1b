#include "platform/Image.h"

#include <cmath>

namespace ljp {

namespace {

struct ImageState {
  std::string resourceFolder;
  Image::PngDecoder decoder{nullptr};
};

ImageState& state() {
  static auto* s = new ImageState;
  return *s;
}

}  // namespace

Image::Image(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> rgba, double scale)
    : pixelWidth_(pixelWidth > 0 ? pixelWidth : 0),
      pixelHeight_(pixelHeight > 0 ? pixelHeight : 0),
      rgba_(std::move(rgba)),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1.0) {
  // The pixel buffer always matches the size: short data is padded with transparent pixels.
  rgba_.resize(static_cast<std::size_t>(pixelWidth_) * static_cast<std::size_t>(pixelHeight_) * 4, 0);
}

std::shared_ptr<const Image> Image::named(const std::string& name) {
  const auto& folder = state().resourceFolder;
  if (folder.empty() || name.empty()) return nullptr;
  // A name is a file in the resource folder, never a path out of it.
  if (name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
  return fromPngFile(folder + "/" + name + ".png");
}

void Image::setResourceFolder(const std::string& folder) {
  state().resourceFolder = folder;
}

std::shared_ptr<const Image> Image::fromPngFile(const std::string& path) {
  auto decoder = state().decoder;
  if (!decoder || path.empty()) return nullptr;
  return decoder(path);
}

void Image::setPngDecoder(PngDecoder decoder) {
  state().decoder = decoder;
}

}  // namespace ljp
