// The icons of a catalogue as deferred images: sized when the catalogue is filled, decoded by the icon
// service (see IconDecoder; PNG, SVG and SVGZ, XPM) at the size they are drawn when they are first drawn, the
// placeholder standing in until then, and kept within the images' pixel budget.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/CatalogueFs.h"
#include "icons/IconDecode.h"
#include "platform/toolkit/Image.h"

namespace host {

class CatalogueIcons {
 public:
  // Raster pictures larger than this on a side are refused: an icon needs no more, and a small compressed
  // file can claim gigabytes of pixels.
  static constexpr int kMaxSourcePixels = kMaxIconSourcePixels;
  // Pictures and SVG documents larger than this are not read.
  static constexpr std::size_t kMaxFileBytes = kMaxIconFileBytes;
  // Icons are decoded for screens of up to this many pixels a point.
  static constexpr double kPixelsPerPoint = 2.0;

  // A square icon of `size` points for the file, with no file-system call now. When the file cannot be drawn
  // then, the icon shows the placeholder.
  std::shared_ptr<const ljp::Image> square(const std::string& path, int size);
  // An icon of `size` points on its longer side for the file, whose header is read now (when its stamp
  // changed since the last time): nullptr when it is not a PNG or SVG within the bounds.
  std::shared_ptr<const ljp::Image> checked(const std::string& path, int size);
  // The picture shown for an application whose icon is missing or broken.
  static std::shared_ptr<const ljp::Image> placeholder(int size);
  // Forgets the icons made so far (the images already handed out still draw).
  void clear();

  // Pictures sent to be decoded so far, for tests.
  std::size_t decodeCountForTesting() const { return *decodes_; }

 private:
  struct Checked {
    CatalogueFs::Stamp stamp;
    std::map<int, std::shared_ptr<const ljp::Image>> bySize;  // a null image: not a readable icon
  };
  std::map<std::pair<std::string, int>, std::shared_ptr<const ljp::Image>> squares_;
  std::map<std::string, Checked> checked_;
  std::shared_ptr<std::size_t> decodes_{std::make_shared<std::size_t>(0)};
};

}  // namespace host
