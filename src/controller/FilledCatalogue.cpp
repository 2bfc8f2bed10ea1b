/*
 * Lets a fill decide whether the previous one still stands: the records and filing are kept
 * together with the inputs that produced them, and reuse needs equal inputs and then unchanged
 * icons.
 */
#include "controller/FilledCatalogue.h"

bool FilledCatalogue::matches(const Entries& entries, const std::set<std::u16string>& hidden,
                              const FilingSettings& settings) const {
  if (!filing_ || !entries_ || !entries) return false;
  if (settings != settings_ || hidden != hidden_) return false;
  return entries == entries_ || *entries == *entries_;
}

bool FilledCatalogue::iconsUnchanged(ljp::ApplicationList& catalogue, int size) const {
  for (std::size_t i = 0; i < apps_.size(); ++i) {
    // apps_ runs parallel to the entries, so one index serves both. A null record is a hidden
    // entry, whose icon is not asked for.
    if (apps_[i] && catalogue.iconOfSize(size, (*entries_)[i].identifier) != apps_[i]->image()) return false;
  }
  return true;
}

void FilledCatalogue::remember(Entries entries, std::set<std::u16string> hidden, FilingSettings settings,
                               std::vector<LJAppPtr> apps, std::shared_ptr<const LJList::Filing> filing) {
  entries_ = std::move(entries);
  hidden_ = std::move(hidden);
  settings_ = std::move(settings);
  apps_ = std::move(apps);
  filing_ = std::move(filing);
}
