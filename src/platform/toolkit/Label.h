// A view that shows one text.
#pragma once

#include <string>

#include "platform/toolkit/View.h"

namespace ljp {

enum TextAlignment : int { kTextAlignmentLeft = 0, kTextAlignmentCenter = 1, kTextAlignmentRight = 2 };

class Label : public View {
 public:
  static std::shared_ptr<Label> create(Rect frame = kZeroRect);
  // A label is read as its text, unless it is given a label of its own.
  explicit Label(Rect frame = kZeroRect) : View(frame) {
    setIsAccessibilityElement(true);
    setAccessibilityRole(AccessibilityRole::StaticText);
  }

  const char* className() const override { return "Label"; }

  const std::u16string& text() const { return text_; }
  // Only stores the text; the frame stays as it is, so a longer text does not widen the label.
  void setText(std::u16string text) { text_ = std::move(text); }
  const std::optional<Color>& textColor() const { return textColor_; }
  // Passing nullopt leaves the label without a colour; it does not bring back the black it starts
  // with.
  void setTextColor(std::optional<Color> color) { textColor_ = color; }
  int textAlignment() const { return textAlignment_; }
  // Stored as given, also outside TextAlignment; describe writes the number.
  void setTextAlignment(int alignment) { textAlignment_ = alignment; }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSizeToFitWidth_ = adjusts; }
  int numberOfLines() const { return numberOfLines_; }  // 0: no limit
  void setNumberOfLines(int lines) { numberOfLines_ = lines; }
  double fontSize() const { return fontSize_; }
  void setFontSize(double size) { fontSize_ = size; }

  // The text is looked up at the time of the call, so setText needs no second step to keep the
  // spoken label current. An empty label of its own counts as none.
  std::u16string accessibilityLabel() const override {
    auto own = View::accessibilityLabel();
    return own.empty() ? text_ : own;
  }

  void describe(Description& out) const override;

 private:
  std::u16string text_;
  std::optional<Color> textColor_{Color::black()};
  int textAlignment_{kTextAlignmentLeft};
  bool adjustsFontSizeToFitWidth_{false};
  // One line unless set otherwise, so a text of several lines needs setNumberOfLines first.
  int numberOfLines_{1};
  double fontSize_{17.0};
};

}  // namespace ljp
