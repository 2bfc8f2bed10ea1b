#include "list/LJPanel.h"

// Placeholder bodies until the entry lands.
std::shared_ptr<LJPanel> LJPanel::create(ljp::Rect frame) {
  auto panel = std::make_shared<LJPanel>(frame);
  panel->initialize();
  return panel;
}
void LJPanel::initialize() {}
ljp::Color LJPanel::defaultColor() { return ljp::Color::clear(); }
ljp::Color LJPanel::getHighLightColor() const { return ljp::Color::black().withAlphaComponent(0.5); }
void LJPanel::setMode(std::int32_t mode) { mode_ = mode; }
void LJPanel::updateSubViewSizes() {}
void LJPanel::setApp(const LJAppPtr& app) { app_ = app; }
std::u16string LJPanel::text() const { return textLabel_ ? textLabel_->text() : std::u16string(); }
void LJPanel::setText(const std::u16string& text) {
  if (textLabel_) textLabel_->setText(text);
}
void LJPanel::setImageView(std::shared_ptr<ljp::ImageView> imageView) { imageView_ = std::move(imageView); }
void LJPanel::doAction() {}
ComparisonResult LJPanel::compare(const LJPanel& other) const { return compareStrings(text(), other.text()); }
void LJPanel::describe(ljp::Description& out) const { View::describe(out); }
