/*
 * Turns touches on the overlay into list selection, launches and dismissal. A begin is handled as
 * a move and an end as a cancel, so two paths do the work. A move shifts the cursor, may flip the
 * layout side near an edge, and otherwise passes the point to the visible lists under it. A
 * release tries the close button, then the lists under it that are neither hidden nor frozen, and
 * treats anything else as a miss. Moving over the strip or sublist freezes the recents and
 * favourites, so they ignore a release until collapse() thaws them.
 */
#include "view/LJView.h"

namespace {

constexpr double kEdgeBand = 50;
constexpr double kDimmedAlpha = 0.1;

ljp::Point pointOf(const std::shared_ptr<ljp::Touch>& touch, const ljp::View* view) {
  return touch ? touch->locationInView(view) : ljp::Point{0, 0};
}

}  // namespace

void LJView::touchesBegan(const ljp::TouchSet& touches, const ljp::Event& event) {
  touchesMoved(touches, event);
}

void LJView::touchesMoved(const ljp::TouchSet&, const ljp::Event& event) {
  auto touch = event.anyTouch();
  touchesMovedAtPoint(pointOf(touch, this), touch);
}

void LJView::touchesEnded(const ljp::TouchSet& touches, const ljp::Event& event) {
  touchesCancelled(touches, event);
}

void LJView::touchesMovedAtPoint(ljp::Point p, const std::shared_ptr<ljp::Touch>& touch) {
  forgetKeys();
  moveAtPoint(p, [&touch](const LJList& list) { return pointOf(touch, &list); });
}

// p is in this view's coordinates. pointInList is asked only for a visible list whose frame
// contains p, so a caller can drive a move without a touch object.
void LJView::moveAtPoint(ljp::Point p, const std::function<ljp::Point(const LJList&)>& pointInList) {
  auto protector = sharedAs<LJView>();
  if (cursor_) cursor_->setCenter(p);
  if (closeButton_ && ljp::rectContainsPoint(closeButton_->frame(), p)) return;

  const double width = bounds().width();
  // With a width of 375 and the left layout, x = 326 flips the side and x = 325 does not. Testing
  // the flag as well stops further moves inside the band from repeating the layout update.
  if (p.x > width - kEdgeBand && isLayoutLeft_) {
    isLayoutLeft_ = false;
    updateLayoutLeftOrRight();
    return;
  }
  if (p.x < kEdgeBand && !isLayoutLeft_) {
    isLayoutLeft_ = true;
    updateLayoutLeftOrRight();
    return;
  }

  // The lists call out (the strip refills the sublist); walk a copy of the subviews.
  const auto children = subviews();
  for (const auto& child : children) {
    auto list = std::dynamic_pointer_cast<LJList>(child);
    if (!list) continue;
    // Selections are cleared before the hit test, so a list the finger has left loses its own even
    // when p is now elsewhere. The strip is exempt and keeps its selection until collapse().
    if (list != alphabetPanel_) list->clearSelection();
    if (!ljp::rectContainsPoint(list->frame(), p) || list->isHidden()) continue;
    list->touchedAtPoint(pointInList(*list));
    if (list != recentPanel_ && list != favouritesPanel_) {
      // The strip or the sublist is in use: the content panels step back and stop reacting.
      if (recentPanel_) recentPanel_->setAlpha(kDimmedAlpha);
      if (favouritesPanel_) favouritesPanel_->setAlpha(kDimmedAlpha);
      if (recentPanel_) recentPanel_->setIsFrozen(true);
      if (favouritesPanel_) favouritesPanel_->setIsFrozen(true);
      if (alphabetPanelSublist_) alphabetPanelSublist_->setHidden(false);
    }
  }
}

void LJView::touchesCancelled(const ljp::TouchSet&, const ljp::Event& event) {
  // A release that launches tears the overlay down while this handler runs: keep this view, and the lists
  // it reads, alive until it returns.
  auto protector = sharedAs<LJView>();
  forgetKeys();
  auto touch = event.anyTouch();
  const ljp::Point p = pointOf(touch, this);
  if (cursor_) cursor_->setCenter(p);

  if (closeButton_ && ljp::rectContainsPoint(closeButton_->frame(), p)) {
    if (auto owner = controller()) owner->deactivate();
    return;
  }

  bool released = false;
  const auto children = subviews();
  for (const auto& child : children) {
    auto list = std::dynamic_pointer_cast<LJList>(child);
    if (!list || !ljp::rectContainsPoint(list->frame(), p) || list->isHidden() || list->isFrozen()) continue;
    releaseInList(list, pointOf(touch, list.get()));
    released = true;
  }

  // A miss restores the resting state. Only the left and right side modes also close the overlay;
  // otherwise it stays open.
  if (!released) {
    collapse();
    if (side_ == LJSideModeRight || side_ == LJSideModeLeft) {
      if (auto owner = controller()) owner->deactivate();
    }
  }
}

void LJView::releaseInList(const std::shared_ptr<LJList>& list, ljp::Point inList) {
  // A launch tears the overlay down inside releasedAtPoint; the locals keep what is read after it.
  auto protector = sharedAs<LJView>();
  const auto recentPanel = recentPanel_;
  const auto sublist = alphabetPanelSublist_;
  list->releasedAtPoint(inList);
  if (sublist && recentPanel && !sublist->recents().empty() && list != recentPanel) {
    recentPanel->replaceLabelsWith(sublist->recents());
  }
}

void LJView::collapse() {
  if (alphabetPanel_) alphabetPanel_->clearSelection();
  if (recentPanel_) recentPanel_->clearSelection();
  if (favouritesPanel_) favouritesPanel_->clearSelection();
  // Passing forceHidden() rather than false keeps a panel that must stay hidden from reappearing
  // here.
  if (recentPanel_) recentPanel_->setHidden(recentPanel_->forceHidden());
  if (favouritesPanel_) favouritesPanel_->setHidden(favouritesPanel_->forceHidden());
  if (recentPanel_) recentPanel_->setAlpha(1.0);
  if (favouritesPanel_) favouritesPanel_->setAlpha(1.0);
  if (recentPanel_) recentPanel_->setIsFrozen(false);
  if (favouritesPanel_) favouritesPanel_->setIsFrozen(false);
  if (alphabetPanelSublist_) alphabetPanelSublist_->setHidden(true);
}
