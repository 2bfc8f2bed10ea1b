// A view that blurs what lies behind it.
#pragma once

#include "platform/toolkit/View.h"

namespace ljp {

enum BlurStyle : int { kBlurStyleExtraLight = 0, kBlurStyleLight = 1, kBlurStyleDark = 2 };

class EffectView : public View {
 public:
  static std::shared_ptr<EffectView> createWithBlurStyle(int style);
  // Takes an int and keeps it as given: a style outside BlurStyle is accepted here, and describe
  // falls back on the number.
  explicit EffectView(int style) : style_(style) {}

  const char* className() const override { return "EffectView"; }
  int blurStyle() const { return style_; }

  void describe(Description& out) const override;

 private:
  int style_;
};

}  // namespace ljp
