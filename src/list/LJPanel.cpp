/*
 * Builds a list entry from a text label and, once setApp has run, an icon, and arranges the two by
 * mode. create() makes the label through initialize(); setApp fills in text and icon and then
 * calls updateSubViewSizes, as a change of mode does. The accessibility methods ask the superview,
 * when it is a list, for the application count and the selection, so the entry keeps neither
 * itself. doAction passes the application's identifier to the launcher's delegate.
 */
#include "list/LJPanel.h"

#include <algorithm>

#include "common/Globals.h"
#include "common/LJLauncherDelegate.h"
#include "common/Text.h"
#include "list/LJList.h"
#include "platform/base/Utf.h"

std::shared_ptr<LJPanel> LJPanel::create(ljp::Rect frame) {
  auto panel = std::make_shared<LJPanel>(frame);
  panel->initialize();
  return panel;
}

void LJPanel::initialize() {
  textLabel_ = ljp::Label::create(bounds());
  textLabel_->setName("textLabel");
  // The theme is read once here: an entry keeps the text colour it was made with.
  textLabel_->setTextColor(globalWhiteTheme ? ljp::Color::black().withAlphaComponent(0.75)
                                            : ljp::Color::white());
  textLabel_->setBackgroundColor(ljp::Color::clear());
  textLabel_->setTextAlignment(ljp::kTextAlignmentCenter);
  textLabel_->setAdjustsFontSizeToFitWidth(true);
  textLabel_->setNumberOfLines(0);
  addSubview(textLabel_);
  setBackgroundColor(defaultColor());
  mode_ = LJListModeLetters;
  setIsAccessibilityElement(true);
  setAccessibilityRole(ljp::AccessibilityRole::ListItem);
}

std::u16string LJPanel::accessibilityLabel() const {
  auto own = View::accessibilityLabel();
  if (!own.empty()) return own;
  // The name is read out even when the visible text is the bundle identifier.
  if (app_) return app_->displayName();
  const std::u16string letter = text();
  std::size_t count = 0;
  if (auto list = std::dynamic_pointer_cast<LJList>(superview())) {
    // apps() files the records still waiting in the list, so the count includes them. Outside a
    // list, or for a letter without a bucket, it stays 0.
    const auto& buckets = list->apps();
    if (auto bucket = buckets.find(letter); bucket != buckets.end()) count = bucket->second.size();
  }
  return letterAccessibilityLabel(letter, count);
}

std::u16string LJPanel::letterAccessibilityLabel(const std::u16string& letter, std::size_t count) {
  if (count == 0) return letter + u", no applications";
  const auto number = ljp::utf16FromUtf8(std::to_string(count));
  return letter + u", " + number + (count == 1 ? u" application" : u" applications");
}

bool LJPanel::isAccessibilitySelected() const {
  auto list = std::dynamic_pointer_cast<LJList>(superview());
  return list && list->currentlyTouchedPanel().get() == this;
}

ljp::Color LJPanel::defaultColor() {
  return ljp::Color::clear();
}

ljp::Color LJPanel::getHighLightColor() const {
  return ljp::Color::black().withAlphaComponent(globalWhiteTheme ? 0.25 : 0.5);
}

void LJPanel::setMode(std::int32_t mode) {
  mode_ = mode;
  updateSubViewSizes();
}

void LJPanel::updateSubViewSizes() {
  // Entry geometry is single precision on every processor, so the results match the phone's to the last bit.
  const ljp::Rect frame = this->frame();
  const float W = static_cast<float>(frame.width());
  const float H = static_cast<float>(frame.height());
  // The side of the square set aside for the icon, which is itself 4 points smaller: an entry of
  // 120 by 40 gives 40 and an icon of 36.
  const float S = std::min(std::min(W, H), 50.0f);

  if (!textLabel_) return;  // only an entry made through create() has its label
  // Both views are shown again first, since the mode before may have hidden either of them.
  if (imageView_) imageView_->setHidden(false);
  textLabel_->setHidden(false);
  textLabel_->setFrame(bounds());

  switch (mode_) {
    case LJListModeRow:
    case LJListModeGrid:
      textLabel_->setHidden(true);
      if (!imageView_) return;
      // Only the size matters here; setCenter then moves the icon to the middle of the entry, as
      // the label fills the bounds.
      imageView_->setFrame(ljp::makeRect(2, 2, S - 4.0f, S - 4.0f));
      imageView_->setCenter(textLabel_->center());
      return;
    case LJListModeColumnIconLeft:
      textLabel_->setTextAlignment(ljp::kTextAlignmentLeft);
      if (!imageView_) return;
      // In an entry of 200 by 40 the text runs from 44 to 198, and the icon from 3 to 39.
      textLabel_->setFrame(ljp::makeRect(S + 4.0f, 0, W - S - 6.0f, H));
      imageView_->setFrame(ljp::makeRect(3, H * 0.5f - S * 0.5f + 2.0f, S - 4.0f, S - 4.0f));
      return;
    case LJListModeLetters:
      if (imageView_) imageView_->setHidden(true);
      textLabel_->setTextAlignment(ljp::kTextAlignmentCenter);
      return;
    default:
      // The mirror of the icon-left layout, also used for values outside the enum: at 200 by 40
      // the text runs from 2 to 156 and the icon from 161 to 197.
      textLabel_->setTextAlignment(ljp::kTextAlignmentRight);
      if (!imageView_) return;
      textLabel_->setFrame(ljp::makeRect(2, 0, W - S - 6.0f, H));
      imageView_->setFrame(ljp::makeRect(W - S + 1.0f, H * 0.5f - S * 0.5f + 2.0f, S - 4.0f, S - 4.0f));
      return;
  }
}

void LJPanel::setApp(const LJAppPtr& app) {
  app_ = app;
  std::u16string text;
  std::shared_ptr<const ljp::Image> image;
  // A null application leaves both text and image empty, so the entry goes blank but keeps its
  // icon view.
  if (app) {
    text = globalShowBundleIdentifiers ? app->displayIdentifier() : app->displayName();
    image = app->image();
  }
  if (textLabel_) textLabel_->setText(std::move(text));
  setBackgroundColor(defaultColor());
  // The icon view is made on the first call and reused after that, so repeated calls add no
  // further subviews.
  if (imageView_) {
    imageView_->setImage(std::move(image));
  } else {
    auto imageView = ljp::ImageView::create(std::move(image));
    imageView->setName("imageView");
    setImageView(imageView);
    addSubview(imageView);
  }
  updateSubViewSizes();
}

std::u16string LJPanel::text() const {
  return textLabel_ ? textLabel_->text() : std::u16string();
}

void LJPanel::setText(const std::u16string& text) {
  if (textLabel_) textLabel_->setText(text);
}

void LJPanel::setImageView(std::shared_ptr<ljp::ImageView> imageView) {
  // This stores the view without adding it as a subview; the caller does that, as setApp does.
  imageView_ = std::move(imageView);
}

void LJPanel::doAction() {
  if (!app_) return;
  // Opening the application tears the overlay down, and this entry with it, before the call returns.
  auto protector = sharedAs<LJPanel>();
  const std::u16string identifier = app_->displayIdentifier();
  // The highlight goes before the launch, because the entry does nothing more once openApp is
  // called.
  setBackgroundColor(defaultColor());
  if (auto delegate = LJLauncherDelegate::shared()) delegate->openApp(identifier);
}

ComparisonResult LJPanel::compare(const LJPanel& other) const {
  return compareStrings(lj::toLower(text()), lj::toLower(other.text()));
}

void LJPanel::describe(ljp::Description& out) const {
  View::describe(out);
  out.set("mode", mode_);
  out.set("app",
          app_ ? ljp::Description(ljp::utf8FromUtf16(app_->displayIdentifier())) : ljp::Description(nullptr));
  out.set("text", ljp::utf8FromUtf16(text()));
}
