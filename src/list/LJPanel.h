// One entry of a list: a letter entry that shows a title, or an application entry that shows an application's
// icon, name or both, arranged by mode. It also launches its application.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/LJApp.h"
#include "list/LJListMode.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/Label.h"
#include "platform/toolkit/View.h"

class LJPanel : public ljp::View {
 public:
  // `init`: a zero frame; the list gives the real one later.
  static std::shared_ptr<LJPanel> create(ljp::Rect frame = ljp::kZeroRect);
  explicit LJPanel(ljp::Rect frame) : ljp::View(frame) {}

  const char* className() const override { return "LJPanel"; }

  // The resting background: transparent.
  static ljp::Color defaultColor();
  // The highlighted background for the theme in force now.
  ljp::Color getHighLightColor() const;

  std::int32_t mode() const { return mode_; }
  void setMode(std::int32_t mode);
  // Places, shows and hides the text label and the icon for the current frame and mode.
  void updateSubViewSizes();

  const LJAppPtr& app() const { return app_; }
  void setApp(const LJAppPtr& app);

  std::u16string text() const;
  void setText(const std::u16string& text);
  const std::shared_ptr<ljp::Label>& textLabel() const { return textLabel_; }
  const std::shared_ptr<ljp::ImageView>& imageView() const { return imageView_; }
  void setImageView(std::shared_ptr<ljp::ImageView> imageView);

  // Launches the entry's application through the launcher's delegate; a letter entry does nothing.
  void doAction();
  // Orders by lower-cased text.
  ComparisonResult compare(const LJPanel& other) const;

  // A reader hears an application entry as the application's name, a letter entry as its letter and how
  // many applications its list files under it ("F, 3 applications").
  std::u16string accessibilityLabel() const override;
  bool isAccessibilitySelected() const override;
  static std::u16string letterAccessibilityLabel(const std::u16string& letter, std::size_t count);

  void describe(ljp::Description& out) const override;

 private:
  void initialize();

  std::shared_ptr<ljp::Label> textLabel_;
  LJAppPtr app_;
  std::int32_t mode_{LJListModeLetters};
  std::shared_ptr<ljp::ImageView> imageView_;
};
