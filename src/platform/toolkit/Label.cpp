/*
 * Creates labels as shared objects and adds text, colour and alignment to the view's description,
 * with the text as UTF-8 and a missing colour as null.
 */
#include "platform/toolkit/Label.h"

#include "platform/base/Utf.h"

namespace ljp {

std::shared_ptr<Label> Label::create(Rect frame) {
  return std::make_shared<Label>(frame);
}

void Label::describe(Description& out) const {
  View::describe(out);
  out.set("text", utf8FromUtf16(text_));
  if (textColor_)
    out.set("textColor", Description::Array{textColor_->r, textColor_->g, textColor_->b, textColor_->a});
  else
    out.set("textColor", nullptr);
  out.set("alignment", textAlignment_);
}

}  // namespace ljp
