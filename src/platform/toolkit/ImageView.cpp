/*
 * Creates a view framed to its image and adds the image's size in points, or null without an
 * image, to the view's description.
 */
#include "platform/toolkit/ImageView.h"

namespace ljp {

std::shared_ptr<ImageView> ImageView::create(std::shared_ptr<const Image> image) {
  Rect frame = image ? Rect{{0, 0}, image->size()} : kZeroRect;
  auto view = std::make_shared<ImageView>(frame);
  view->setImage(std::move(image));
  return view;
}

void ImageView::describe(Description& out) const {
  View::describe(out);
  if (image_)
    out.set("image", Description::Array{image_->size().width, image_->size().height});
  else
    out.set("image", nullptr);
}

}  // namespace ljp
