#include <algorithm>

#include "common/LJLauncherDelegate.h"
#include "list/LJList.h"

void LJList::touchedAtPoint(ljp::Point p) {
  if (isFrozen_) return;
  auto protector = sharedAs<LJList>();
  const auto views = subviews();
  for (const auto& view : views) {
    if (!ljp::rectContainsPoint(view->frame(), p) || view == currentlyTouchedPanel_) continue;
    auto entry = std::dynamic_pointer_cast<LJPanel>(view);
    if (!entry) continue;
    if (currentlyTouchedPanel_) currentlyTouchedPanel_->setBackgroundColor(LJPanel::defaultColor());
    currentlyTouchedPanel_ = entry;
    entry->setBackgroundColor(entry->getHighLightColor());

    if (sublist_) {
      const std::u16string title = entry->text();
      const auto& buckets = this->apps();
      const auto bucket = buckets.find(title);
      const std::vector<LJAppPtr> apps = bucket != buckets.end() ? bucket->second : std::vector<LJAppPtr>{};
      fillSublistFor(*entry, apps, title);
    }
    // Told once the list it opens is filled, so that a reader finds the letter's applications beside it.
    ljp::Accessibility::focusMoved(entry);
  }
}

void LJList::fillSublistFor(const LJPanel& entry, const std::vector<LJAppPtr>& apps,
                            const std::u16string& title) {
  const auto sublist = sublist_;
  if (!sublist) return;
  // Twice: a sublist that has never had a title fits its height without the title band the first time.
  for (int pass = 0; pass < 2; ++pass) {
    sublist->replaceLabelsWith(apps);
    sublist->setTitle(title);
    sublist->setCenter({sublist->center().x, entry.center().y});
    sublist->correctPosition();
  }
  sublist->setupColors();
}

void LJList::releasedAtPoint(ljp::Point p) {
  // Launching tears the overlay down, this list included, while this code still runs.
  auto protector = sharedAs<LJList>();
  const auto views = subviews();
  for (const auto& view : views) {
    if (!ljp::rectContainsPoint(view->frame(), p) || view != currentlyTouchedPanel_ || !startOnRelease_)
      continue;
    const auto entry = currentlyTouchedPanel_;
    const LJAppPtr app = entry->app();
    if (!app) continue;
    if (std::find(recents_.begin(), recents_.end(), app) == recents_.end()) {
      recents_.push_back(app);
      if (static_cast<std::int64_t>(recents_.size()) > maxElementCount_) recents_.erase(recents_.begin());
    }
    if (auto delegate = LJLauncherDelegate::shared()) delegate->addRecentApp(app);
    entry->doAction();
    // At most one entry is the highlighted one; after the launch nothing here is needed any more.
    return;
  }
}

void LJList::clearSelection() {
  if (currentlyTouchedPanel_) currentlyTouchedPanel_->setBackgroundColor(LJPanel::defaultColor());
  currentlyTouchedPanel_ = nullptr;
}
