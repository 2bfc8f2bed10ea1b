// A view that shows one image, scaled to its bounds.
#pragma once

#include "platform/toolkit/Image.h"
#include "platform/toolkit/View.h"

namespace ljp {

class ImageView : public View {
 public:
  // A view the image's size at (0, 0), or a zero frame without an image.
  static std::shared_ptr<ImageView> create(std::shared_ptr<const Image> image);
  explicit ImageView(Rect frame = kZeroRect) : View(frame) {}

  const char* className() const override { return "ImageView"; }

  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image) { image_ = std::move(image); }

  void describe(Description& out) const override;

 private:
  std::shared_ptr<const Image> image_;
};

}  // namespace ljp
