/*
 * Serves images whose pixels are given at construction, and deferred ones whose pixels come from a
 * source when read and share one budget across the process. A read moves the image to the front of
 * the recency list, or calls the source, lets pixels go from the back and enters the new ones. The
 * list, the byte count and the listed flag must change together. Nothing here takes a lock, so
 * calls must not overlap between threads.
 */
#include "platform/toolkit/Image.h"

#include <cmath>
#include <list>

namespace ljp {

namespace {

struct ImageState {
  std::string resourceFolder;
  Image::PngDecoder decoder{nullptr};
  // Deferred images holding pixels, most recently read first, and what they hold together.
  std::list<Image::Deferred*> recent;
  std::size_t heldBytes{0};
  std::size_t budget{64u << 20};
};

ImageState& state() {
  // Never destroyed, so that a deferred image let go during static destruction still finds the
  // list its destructor edits.
  static auto* s = new ImageState;
  return *s;
}

}  // namespace

struct Image::Deferred {
  explicit Deferred(PixelSource s) : source(std::move(s)) {}
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;
  ~Deferred() { release(); }

  void release() {
    // Only a listed image has a valid position and bytes in the count, so a second release does
    // nothing.
    if (!listed) return;
    state().heldBytes -= pixels.size();
    state().recent.erase(position);
    listed = false;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(pixels);
  }

  PixelSource source;
  std::vector<std::uint8_t> pixels;
  std::uint64_t generation{0};
  std::list<Deferred*>::iterator position;
  bool listed{false};
};

Image::Image(int pixelWidth, int pixelHeight, double scale, PixelSource source)
    : pixelWidth_(pixelWidth > 0 ? pixelWidth : 0),
      pixelHeight_(pixelHeight > 0 ? pixelHeight : 0),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1.0),
      deferred_(std::make_shared<Deferred>(std::move(source))) {}

const std::vector<std::uint8_t>& Image::rgba() const {
  if (!deferred_) return rgba_;
  auto& s = state();
  Deferred& d = *deferred_;
  if (d.listed) {
    s.recent.splice(s.recent.begin(), s.recent, d.position);
    return d.pixels;
  }
  // The source runs before the list or the count is touched, so both still agree if it throws.
  d.pixels = d.source ? d.source() : std::vector<std::uint8_t>();
  // Brought to its final length before the budget is checked: 10 by 10 pixels count as 400 bytes
  // whatever the source gave.
  d.pixels.resize(static_cast<std::size_t>(pixelWidth_) * static_cast<std::size_t>(pixelHeight_) * 4, 0);
  // Older pixels go first; the ones just made stay even when they alone exceed the budget, as they are
  // about to be drawn.
  while (!s.recent.empty() && s.heldBytes + d.pixels.size() > s.budget) s.recent.back()->release();
  s.recent.push_front(&d);
  d.position = s.recent.begin();
  d.listed = true;
  s.heldBytes += d.pixels.size();
  return d.pixels;
}

bool Image::hasPixels() const {
  return !deferred_ || deferred_->listed;
}

void Image::refresh() const {
  if (!deferred_) return;
  deferred_->release();
  ++deferred_->generation;
}

std::uint64_t Image::generation() const {
  return deferred_ ? deferred_->generation : 0;
}

void Image::setDeferredPixelBudget(std::size_t bytes) {
  auto& s = state();
  // A lower budget applies at once, so a reference from rgba() may end here too.
  s.budget = bytes;
  while (!s.recent.empty() && s.heldBytes > s.budget) s.recent.back()->release();
}

std::size_t Image::deferredPixelBytes() {
  return state().heldBytes;
}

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
