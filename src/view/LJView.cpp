/*
 * Builds the overlay view: two content panels, a letter strip with its sublist, a close button and
 * a cursor disc, then colours them and puts a background behind. create runs initialize, which
 * resets the options, works out the panel sizes and adds the children back to front. setupColors
 * and setupBackground are separate steps because they read the theme and the blur options, so a
 * caller sets those between create and these calls.
 */
#include "view/LJView.h"

#include "common/Globals.h"
#include "common/JBUtilities.h"
#include "platform/services/Device.h"
#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/Filter.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/Screen.h"

namespace {

// The content panels keep clear of the notch and the home indicator on the notched phones.
constexpr double kNotchedInset = 40;
constexpr double kPlainPanelInset = 5;
constexpr double kPlainStripPadding = 10;
constexpr double kPanelGap = 5;
// The strip's column on one side and the close button's on the other.
constexpr double kSideColumn = 50;
constexpr double kSublistWidth = 150;
constexpr double kCornerRadius = 5;
constexpr double kCursorDiameter = 40;
constexpr std::int32_t kSublistRecentsCap = 9;

// The blur behind the legacy snapshot background. Every view shares one filter array for the life of the
// process; only the main thread ever reaches it, so it needs no lock.
const std::shared_ptr<const ljp::FilterArray>& legacyBlurFilters() {
  // The lambda runs on the first call only, and the filter gets its values before it goes into the
  // array, which is const from then on.
  static const std::shared_ptr<const ljp::FilterArray> filters = [] {
    auto blur = ljp::Filter::filterWithType("gaussianBlur");
    blur->setValue("inputRadius", 10.0f);
    blur->setValue("inputHardEdges", true);
    return std::make_shared<const ljp::FilterArray>(ljp::FilterArray{blur});
  }();
  return filters;
}

}  // namespace

std::shared_ptr<LJView> LJView::create(ljp::Rect frame) {
  // Children are added in a second step, not in the constructor, because a subview links back to
  // its superview weakly and that needs a shared owner to exist already.
  auto view = std::make_shared<LJView>(frame);
  if (!view->initialize()) return nullptr;
  return view;
}

bool LJView::initialize() {
  const double width = frame().width();
  const double height = frame().height();
  const bool notched = JBUtilities::isPhoneX();

  isLayoutLeft_ = true;
  needsToReAddAllApps_ = false;
  groupNonStandardLetters_ = false;
  useLegacyBlur_ = false;
  useLightBlur_ = false;
  useAnimation_ = false;
  side_ = LJSideModeFollow;

  panelTopBottomOffset_ = static_cast<float>(notched ? kNotchedInset : kPlainPanelInset);
  panelOffsets_ = static_cast<float>(kPanelGap);
  // The sizes are read back from the float fields, so the frames below use the same rounded values
  // that the view keeps and describe reports.
  const double top = panelTopBottomOffset_;
  const double gap = panelOffsets_;
  // Takes off a column and a gap on each side, so the panels fit the same way whichever side the
  // strip is on. A width of 375 gives 375 - 5 - 50 - 5 - 50 = 265, spanning x 55 to 320.
  panelWidths_ = static_cast<float>(width - gap - kSideColumn - gap - kSideColumn);
  // Two equal panels share what the top and bottom margins and one gap leave. On a plain phone 667
  // high that is (667 - 10 - 5) / 2 = 326; on a notched one 812 high it is (812 - 80 - 5) / 2 =
  // 363.5.
  panelHeights_ = static_cast<float>((height - 2 * top - gap) * 0.5);
  const double panelWidth = panelWidths_;
  const double panelHeight = panelHeights_;
  const double contentX = kSideColumn + gap;

  // A child that could not be made stays null and is skipped; initialize still goes on and returns
  // true.
  setRecentPanel(LJList::create(ljp::makeRect(contentX, top, panelWidth, panelHeight)));
  if (recentPanel_) {
    recentPanel_->setName("recentPanel");
    recentPanel_->setDynamicSizeType(LJListSizeFixed);
    recentPanel_->setMode(LJListModeGrid);
    recentPanel_->layer().cornerRadius = kCornerRadius;
    recentPanel_->setTitle(u"Recent");
    addSubview(recentPanel_);
  }

  // At construction the favourites panel sits below a doubled top margin; figureOutHeights later closes it
  // up to one panel gap.
  favouritesPanel_ = LJList::create(ljp::makeRect(contentX, panelHeight + 2 * top, panelWidth, panelHeight));
  if (favouritesPanel_) {
    favouritesPanel_->setName("favouritesPanel");
    favouritesPanel_->setDynamicSizeType(LJListSizeFixed);
    favouritesPanel_->setMode(LJListModeGrid);
    favouritesPanel_->layer().cornerRadius = kCornerRadius;
    favouritesPanel_->setTitle(u"Favourites");
    addSubview(favouritesPanel_);
  }

  // Starts hidden with no height. It is made before the strip, which is handed it through
  // setSublist, and added after the panels, so it is drawn over them.
  alphabetPanelSublist_ = LJList::create(ljp::makeRect(contentX, 0, kSublistWidth, 0));
  if (alphabetPanelSublist_) {
    alphabetPanelSublist_->setName("alphabetPanelSublist");
    alphabetPanelSublist_->setHidden(true);
    alphabetPanelSublist_->setMode(LJListModeColumnIconRight);
    const double inset = notched ? kNotchedInset : kPlainPanelInset;
    alphabetPanelSublist_->setMargin(ljp::EdgeInsets{inset, 0, inset, 0});
    alphabetPanelSublist_->setMaxElementCount(kSublistRecentsCap);
    alphabetPanelSublist_->layer().cornerRadius = kCornerRadius;
    addSubview(alphabetPanelSublist_);
  }

  alphabetPanel_ = LJList::create(ljp::makeRect(0, 0, kSideColumn, height));
  if (alphabetPanel_) {
    alphabetPanel_->setName("alphabetPanel");
    alphabetPanel_->setMode(LJListModeLetters);
    const double padding = notched ? kNotchedInset : kPlainStripPadding;
    alphabetPanel_->setPadding(ljp::EdgeInsets{padding, 0, padding, 0});
    alphabetPanel_->setSublist(alphabetPanelSublist_);
    alphabetPanel_->setAccessibilityLabel(u"Letters");
    addSubview(alphabetPanel_);
  }

  // The button is 45 on a side: one gap in from the left edge of its column and one gap up from
  // the bottom of the view.
  const double buttonSide = kSideColumn - gap;
  auto button = ljp::Label::create(ljp::makeRect(gap, height - kSideColumn, buttonSide, buttonSide));
  if (button) {
    button->setName("closeButton");
    button->layer().cornerRadius = kCornerRadius;
    button->setTextAlignment(ljp::kTextAlignmentCenter);
    button->setClipsToBounds(true);
    // The text is a small down-pointing triangle, so the label below gives a screen reader a word
    // to say.
    button->setText(u"\u25BE");
    button->setAccessibilityLabel(u"Close");
    button->setAccessibilityRole(ljp::AccessibilityRole::Button);
    addSubview(button);
  }
  setCloseButton(std::move(button));

  auto disc = ljp::View::create(ljp::makeRect(0, 0, kCursorDiameter, kCursorDiameter));
  if (disc) {
    disc->setName("cursor");
    // Half the side as corner radius turns the 40 by 40 square into a circle. Being added last,
    // the disc lies in front of the other children.
    disc->layer().cornerRadius = kCursorDiameter / 2;
    addSubview(disc);
  }
  setCursor(std::move(disc));

  // Comes last, once the children and the panel sizes it may need are in place.
  updateLayoutLeftOrRight();
  return true;
}

// The theme is read at each call, so a change of theme shows only after this runs again. The
// cursor contrasts with the theme (black on white), while the button takes the theme's own shade.
void LJView::setupColors() {
  if (cursor_) {
    cursor_->setBackgroundColor(
        (globalWhiteTheme ? ljp::Color::black() : ljp::Color::white()).withAlphaComponent(0.5));
  }
  if (closeButton_) {
    closeButton_->setBackgroundColor(
        (globalWhiteTheme ? ljp::Color::white() : ljp::Color::black()).withAlphaComponent(0.25));
  }
  for (const auto& list : {recentPanel_, alphabetPanel_, alphabetPanelSublist_, favouritesPanel_}) {
    if (list) list->setupColors();
  }
}

// Chooses one of three backgrounds: a blurred snapshot, a live blur, or a plain colour. Views go
// in at index 0 to stay behind the panels whenever this is called, and an earlier background is
// not removed, so one call per view is expected.
void LJView::setupBackground() {
  if (useLegacyBlur_) {
    // The snapshot is taken before the overlay's window shows, so it is the screen as the user left it.
    auto snapshot = ljp::ImageView::create(ljp::Screen::snapshot());
    if (!snapshot) return;
    snapshot->setName("background");
    snapshot->layer().filters = legacyBlurFilters();
    snapshot->layer().shouldRasterize = true;
    insertSubviewAtIndex(snapshot, 0);
    return;
  }

  const float version = ljp::Device::currentDevice().systemVersionFloat();
  // Blur effect views exist from iOS 8 on. Older systems, and users who asked for less
  // transparency, fall through to the nearly opaque grey at the end.
  if (version >= 8.0f && !ljp::isReduceTransparencyEnabled()) {
    // The view's own colour must be clear, or it would tint what the blur shows.
    setBackgroundColor(ljp::Color::clear());
    const int style = (useLightBlur_ || globalWhiteTheme) ? ljp::kBlurStyleLight : ljp::kBlurStyleDark;
    auto blur = ljp::EffectView::createWithBlurStyle(style);
    if (!blur) return;
    blur->setName("background");
    blur->setFrame(bounds());
    // Keeps the blur covering the whole view when its bounds change size.
    blur->setAutoresizingMask(ljp::kAutoresizingFlexibleWidth | ljp::kAutoresizingFlexibleHeight);
    insertSubviewAtIndex(blur, 0);
    return;
  }

  setBackgroundColor(ljp::Color::darkGray().withAlphaComponent(0.95));
}

// Maps a selector's text to a method. The match is exact, the arguments are ignored, and false
// tells the caller that nothing ran.
bool LJView::perform(std::string_view selector, const std::vector<std::u16string>&) {
  if (selector == "ADD_RANDOM_APPS") {
    ADD_RANDOM_APPS();
    return true;
  }
  return false;
}

void LJView::describe(ljp::Description& out) const {
  View::describe(out);
  out.set("side", side_);
  out.set("isLayoutLeft", isLayoutLeft_);
  out.set("panelTopBottomOffset", panelTopBottomOffset_);
  out.set("panelOffsets", panelOffsets_);
  out.set("panelWidths", panelWidths_);
  out.set("panelHeights", panelHeights_);
  out.set("groupNonStandardLetters", groupNonStandardLetters_);
  out.set("useLegacyBlur", useLegacyBlur_);
  out.set("useLightBlur", useLightBlur_);
  out.set("useAnimation", useAnimation_);
}
