#include "controller/FilledCatalogue.h"

bool FilledCatalogue::matches(const Entries& entries, const std::set<std::u16string>& hidden,
                              bool groupLetters) const {
  if (!filing_ || !entries_ || !entries) return false;
  if (groupLetters != groupLetters_ || hidden != hidden_) return false;
  return entries == entries_ || *entries == *entries_;
}

bool FilledCatalogue::iconsUnchanged(ljp::ApplicationList& catalogue, int size) const {
  for (std::size_t i = 0; i < apps_.size(); ++i) {
    if (apps_[i] && catalogue.iconOfSize(size, (*entries_)[i].identifier) != apps_[i]->image()) return false;
  }
  return true;
}

void FilledCatalogue::indexPositions() const {
  if (positions_ || !entries_) return;
  positions_.emplace();
  positions_->reserve(entries_->size());
  for (std::size_t i = 0; i < entries_->size(); ++i) {
    if (!positions_->try_emplace((*entries_)[i].identifier, i).second) listedTwice_ = true;
  }
}

bool FilledCatalogue::listsEachOnce() const {
  indexPositions();
  return positions_ && !listedTwice_;
}

std::optional<std::size_t> FilledCatalogue::position(const std::u16string& identifier) const {
  indexPositions();
  if (!positions_) return std::nullopt;
  const auto found = positions_->find(identifier);
  if (found == positions_->end()) return std::nullopt;
  return found->second;
}

void FilledCatalogue::remember(Entries entries, std::set<std::u16string> hidden, bool groupLetters,
                               std::vector<LJAppPtr> apps, std::shared_ptr<const LJList::Filing> filing) {
  entries_ = std::move(entries);
  hidden_ = std::move(hidden);
  groupLetters_ = groupLetters;
  apps_ = std::move(apps);
  filing_ = std::move(filing);
  positions_.reset();
  listedTwice_ = false;
}
