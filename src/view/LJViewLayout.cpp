/*
 * Places the overlay's two stacked panels, the letter strip, its sublist and the close button, and
 * applies the settings that change that arrangement. Hiding or showing a panel reruns
 * figureOutHeights, which sizes the panels from the view's frame and then calls
 * updateLayoutLeftOrRight for the side pieces. A change of side needs only that second pass. The
 * list-mode setters move nothing: they pass the new mode to a panel that exists and ignore a mode
 * it already has.
 */
#include "view/LJView.h"

namespace {

constexpr double kSideColumn = 50;
constexpr double kStripGap = 5;
constexpr double kSublistWidth = 150;

// What the sublist remembers of launches in one showing: as many as the recents panel shows in its layout.
std::int32_t sublistRecentsCapFor(std::int32_t recentsMode) {
  switch (recentsMode) {
    case LJListModeRow:
      return 3;
    case LJListModeGrid:
      return 9;
    default:
      return 7;
  }
}

}  // namespace

// Both panels take their x from the recents panel's current frame, so a horizontal position set
// elsewhere survives a new layout. With both force-hidden, neither frame is touched.
void LJView::figureOutHeights() {
  const ljp::Rect viewFrame = frame();
  const double top = panelTopBottomOffset_;
  const double gap = panelOffsets_;
  panelWidths_ = static_cast<float>(viewFrame.width() - gap - kSideColumn - gap - kSideColumn);
  // With a height of 667, a top of 20 and a gap of 10, each panel gets (667 - 40 - 10) / 2 =
  // 308.5; a panel shown alone gets 2 * 308.5 + 10 = 627.
  panelHeights_ = static_cast<float>((viewFrame.height() - 2 * top - gap) * 0.5);

  const double x = recentPanel_ ? recentPanel_->frame().x() : 0;
  const bool favouritesHidden = favouritesPanel_ && favouritesPanel_->forceHidden();
  const bool recentsHidden = recentPanel_ && recentPanel_->forceHidden();

  if (!favouritesHidden && !recentsHidden) {
    const double width = panelWidths_;
    const double height = panelHeights_;
    if (recentPanel_) recentPanel_->setFrame(ljp::makeRect(x, top, width, height));
    if (favouritesPanel_) favouritesPanel_->setFrame(ljp::makeRect(x, top + gap + height, width, height));
  } else if (favouritesHidden != recentsHidden) {
    // The one panel shown takes the whole column, gap included.
    panelHeights_ = static_cast<float>(2 * static_cast<double>(panelHeights_) + gap);
    const auto& shown = favouritesHidden ? recentPanel_ : favouritesPanel_;
    if (shown) shown->setFrame(ljp::makeRect(x, top, panelWidths_, panelHeights_));
  }

  if (recentPanel_) recentPanel_->updateLabelSizes();
  if (favouritesPanel_) favouritesPanel_->updateLabelSizes();
  updateLayoutLeftOrRight();
  // Comes last because the strip gets its frame in the call just before.
  if (alphabetPanel_) alphabetPanel_->updateLabelSizes();
}

void LJView::updateLayoutLeftOrRight() {
  // Any other side value leaves isLayoutLeft_ as it was.
  if (side_ == LJSideModeRight) isLayoutLeft_ = false;
  if (side_ == LJSideModeLeft) isLayoutLeft_ = true;

  const double viewHeight = frame().height();
  const ljp::Rect area = bounds();
  if (isLayoutLeft_) {
    if (alphabetPanel_) alphabetPanel_->setFrame(ljp::makeRect(0, 0, kSideColumn, viewHeight));
    if (alphabetPanelSublist_) {
      const ljp::Rect current = alphabetPanelSublist_->frame();
      alphabetPanelSublist_->setFrame(
          ljp::makeRect(kSideColumn + kStripGap, current.y(), kSublistWidth, current.height()));
      // Icons at the edge away from the strip.
      alphabetPanelSublist_->setMode(LJListModeColumnIconRight);
    }
    if (closeButton_) {
      const ljp::Rect current = closeButton_->frame();
      closeButton_->setFrame(ljp::makeRect(area.width() - kSideColumn, area.height() - kSideColumn,
                                           current.width(), current.height()));
    }
  } else {
    if (alphabetPanel_) {
      alphabetPanel_->setFrame(ljp::makeRect(area.width() - kSideColumn, 0, kSideColumn, viewHeight));
    }
    if (alphabetPanelSublist_) {
      const ljp::Rect current = alphabetPanelSublist_->frame();
      // In a view 375 wide the strip starts at 325 and the sublist at 375 - 50 - 5 - 150 = 170, so
      // it ends at 320, one gap short of the strip.
      alphabetPanelSublist_->setFrame(ljp::makeRect(area.width() - kSideColumn - kStripGap - kSublistWidth,
                                                    current.y(), kSublistWidth, current.height()));
      alphabetPanelSublist_->setMode(LJListModeColumnIconLeft);
    }
    if (closeButton_) {
      const ljp::Rect current = closeButton_->frame();
      closeButton_->setFrame(
          ljp::makeRect(panelOffsets_, area.height() - kSideColumn, current.width(), current.height()));
    }
  }
}

void LJView::setFavouritesLayoutMode(std::int32_t mode) {
  if (!favouritesPanel_ || favouritesPanel_->mode() == mode) return;
  favouritesPanel_->setMode(mode);
  favouritesPanel_->updateLabelSizes();
}

void LJView::setRecentsLayoutMode(std::int32_t mode) {
  // An unchanged mode must return here, or applying the same setting again would empty both lists.
  if (!recentPanel_ || recentPanel_->mode() == mode) return;
  if (alphabetPanelSublist_) alphabetPanelSublist_->setMaxElementCount(sublistRecentsCapFor(mode));
  recentPanel_->setMode(mode);
  // What either list held belongs to the old layout.
  if (alphabetPanelSublist_) alphabetPanelSublist_->clear();
  recentPanel_->clear();
}

void LJView::setFavouritesHidden(bool hidden) {
  if (favouritesPanel_) {
    // figureOutHeights reads the force-hidden flag, so it has to be set before the layout runs.
    favouritesPanel_->setForceHidden(hidden);
    favouritesPanel_->setHidden(hidden);
  }
  figureOutHeights();
}

void LJView::setRecentsHidden(bool hidden) {
  if (recentPanel_) {
    recentPanel_->setForceHidden(hidden);
    recentPanel_->setHidden(hidden);
  }
  figureOutHeights();
}

void LJView::setSideMode(std::int32_t side) {
  if (side_ == side) return;
  side_ = side;
  updateLayoutLeftOrRight();
}
