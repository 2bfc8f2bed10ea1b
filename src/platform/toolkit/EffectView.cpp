/*
 * Makes blur views as shared objects and adds the blur style to the description that View writes.
 */
#include "platform/toolkit/EffectView.h"

namespace ljp {

std::shared_ptr<EffectView> EffectView::createWithBlurStyle(int style) {
  return std::make_shared<EffectView>(style);
}

void EffectView::describe(Description& out) const {
  View::describe(out);
  switch (style_) {
    case kBlurStyleLight:
      out.set("effect", "light");
      break;
    case kBlurStyleDark:
      out.set("effect", "dark");
      break;
    case kBlurStyleExtraLight:
      out.set("effect", "extraLight");
      break;
    default:
      // An unknown style is written as its number, so 7 gives 7 and not a name.
      out.set("effect", style_);
      break;
  }
}

}  // namespace ljp
