/*
 * Keeps a list of panels in step with the application records behind it. Records added under a
 * title are queued in a Filing and merged into sorted buckets by fileAddedApps; a new title also
 * gets a panel at its sorted place. A Filing may be shared with other holders, so changes go
 * through ownFiling, which copies it first if needed. Panels for single applications instead keep
 * their order of arrival, and replaceLabelsWith reuses them when the applications shown change.
 */
#include "list/LJList.h"

#include <algorithm>

#include "common/Globals.h"
#include "common/Text.h"
#include "platform/base/Utf.h"

std::shared_ptr<LJList> LJList::create(ljp::Rect frame) {
  auto list = std::make_shared<LJList>(frame);
  list->initialize();
  return list;
}

void LJList::initialize() {
  setClipsToBounds(true);
  setAccessibilityRole(ljp::AccessibilityRole::List);
  emptyLabel_ = ljp::Label::create(bounds());
  emptyLabel_->setName("emptyLabel");
  emptyLabel_->setBackgroundColor(ljp::Color::clear());
  emptyLabel_->setTextColor(ljp::Color::lightGray());
  emptyLabel_->setTextAlignment(ljp::kTextAlignmentCenter);
  emptyLabel_->setText(u"-Empty-");
  // First, so that every entry added later lies above it.
  addSubview(emptyLabel_);
}

// Tints the title only if setTitle has already made it, so this must run after setTitle for the
// title to get its background.
void LJList::setupColors() {
  if (globalWhiteTheme) {
    layer().borderWidth = 0.5;
    layer().borderColor = ljp::Color::black().withAlphaComponent(0.15);
    setBackgroundColor(ljp::Color::white().withAlphaComponent(0.5));
    if (titleLabel_) titleLabel_->setBackgroundColor(ljp::Color::black().withAlphaComponent(0.1));
  } else {
    layer().borderWidth = 0;
    setBackgroundColor(ljp::Color::black().withAlphaComponent(0.5));
    if (titleLabel_) titleLabel_->setBackgroundColor(ljp::Color::black().withAlphaComponent(0.2));
  }
}

// Queues the record instead of inserting it, so its bucket is incomplete until fileAddedApps runs.
// The first record under a title creates the panel, the empty bucket and the entry in titles,
// which therefore holds the titles in the order they were first seen.
void LJList::addAppForTitle(const LJAppPtr& app, const std::u16string& title) {
  if (!app) return;
  Filing& filing = ownFiling();
  if (!filing.apps.contains(title)) {
    addTitle(title);
    filing.apps.try_emplace(title);
    filing.titles.push_back(title);
  }
  auto& keys = filing.keys[title];
  // The queue holds a pointer to the key, so store must be a container whose elements stay in
  // place as it grows. Without a letter index the key is the lower-cased name.
  keys.added.emplace_back(&keys.store.emplace_back(filing.order ? filing.order->nameKey(app->displayName())
                                                                : lj::toLower(app->displayName())),
                          app);
  filing.hasAdded = true;
}

// Costs one sort of the newcomers and one linear pass for each title that has any, however many
// records were queued.
void LJList::fileAddedApps() const {
  if (!filing_->hasAdded) return;
  Filing& filing = ownFiling();
  filing.hasAdded = false;
  const auto byKey = [](const auto& a, const auto& b) { return *a.first < *b.first; };
  for (auto& [title, keys] : filing.keys) {
    if (keys.added.empty()) continue;
    // The bucket and keys.order are parallel: order[i] points to the key of bucket[i]. Both are
    // rebuilt together to keep that true.
    auto& bucket = filing.apps[title];
    // Each record lands where inserting it after every record that compares as the same would put it: the
    // stable sort keeps equal newcomers in the order they came, and the merge puts them after equal records
    // already filed.
    std::stable_sort(keys.added.begin(), keys.added.end(), byKey);
    std::vector<const std::u16string*> order;
    std::vector<LJAppPtr> filed;
    order.reserve(keys.order.size() + keys.added.size());
    filed.reserve(order.capacity());
    std::size_t old = 0;
    // With a, c, c filed and b, c queued, b stops before the first c and goes in after a; the
    // queued c is not less than either filed c, so both pass ahead of it, giving a, b, c, c, c.
    for (auto& [key, app] : keys.added) {
      while (old < keys.order.size() && !(*key < *keys.order[old])) {
        order.push_back(keys.order[old]);
        filed.push_back(std::move(bucket[old++]));
      }
      order.push_back(key);
      filed.push_back(std::move(app));
    }
    for (; old < keys.order.size(); ++old) {
      order.push_back(keys.order[old]);
      filed.push_back(std::move(bucket[old]));
    }
    keys.order = std::move(order);
    bucket = std::move(filed);
    keys.added.clear();
  }
}

// Copy on write: the result is held by this list alone. A change made without it would also alter
// the Filing of whoever received it from sharedFiling. A reference taken before the call may still
// point to the old Filing.
LJList::Filing& LJList::ownFiling() const {
  if (filing_.use_count() > 1) {
    // The names' pointers must point into the copy's own stores.
    auto copy = std::make_shared<Filing>();
    copy->apps = filing_->apps;
    copy->titles = filing_->titles;
    copy->hasAdded = filing_->hasAdded;
    copy->order = filing_->order;
    for (const auto& [title, keys] : filing_->keys) {
      auto& copied = copy->keys[title];
      // Walking order rather than store keeps the copied keys parallel to the buckets copied
      // above.
      for (const auto* key : keys.order) copied.order.push_back(&copied.store.emplace_back(*key));
      for (const auto& [key, app] : keys.added)
        copied.added.emplace_back(&copied.store.emplace_back(*key), app);
    }
    filing_ = std::move(copy);
  }
  return *filing_;
}

// Files the queue first, so the receiver gets complete buckets. While it holds them, later
// additions here go to a copy.
std::shared_ptr<const LJList::Filing> LJList::sharedFiling() const {
  fileAddedApps();
  return filing_;
}

// Refused once any record has been added, even for the same index, because keys made with one
// index cannot be compared with keys made with another.
bool LJList::setLetterIndex(std::shared_ptr<const lj::LetterIndex> index) {
  if (filing_->hasAdded || !filing_->apps.empty()) return false;
  if (filing_->order == index) return true;
  ownFiling().order = std::move(index);
  return true;
}

// Only a list without records may adopt, and only when both sides hold the same index object, so
// that adopted keys compare with later ones. Any setLetterIndex call must therefore come first.
bool LJList::adoptFiling(std::shared_ptr<const Filing> filing) {
  if (!filing || filing_->hasAdded || !filing_->apps.empty()) return false;
  if (filing->order != filing_->order) return false;
  // Shared, so copied before any change (see ownFiling).
  filing_ = std::const_pointer_cast<Filing>(std::move(filing));
  // Replaying the titles in first-seen order puts those with equal keys in the same relative order
  // again.
  for (const auto& title : filing_->titles) addTitle(title);
  return true;
}

void LJList::addTitle(const std::u16string& title) {
  if (emptyLabel_) emptyLabel_->setHidden(true);
  auto entry = LJPanel::create();
  entry->setText(title);

  std::vector<std::u16string> keys;
  keys.reserve(labels_.size());
  for (const auto& label : labels_) keys.push_back(titleKey(label->text()));
  const std::u16string key = titleKey(title);
  if (std::is_sorted(keys.begin(), keys.end())) {
    // The upper bound places a title behind those with an equal key: for keys a, c, c, a new c
    // gets index 3 and a new b index 1.
    const auto index = std::upper_bound(keys.begin(), keys.end(), key) - keys.begin();
    labels_.insert(labels_.begin() + index, entry);
  } else {
    // Application entries keep the order they were added in, so the strip may be out of order here: sort it
    // whole, as appending and sorting would.
    labels_.push_back(entry);
    sortLabelsBy([this](const std::u16string& text) { return titleKey(text); });
  }
  updateLabelSizes();
  addSubview(entry);
}

void LJList::addApp(const LJAppPtr& app) {
  appendAppEntry(app, true);
}

// With layOut false the caller must run updateLabelSizes itself after the last entry.
void LJList::appendAppEntry(const LJAppPtr& app, bool layOut) {
  if (emptyLabel_) emptyLabel_->setHidden(true);
  auto entry = LJPanel::create();
  entry->setApp(app);
  entry->setMode(mode_);
  labels_.push_back(entry);
  if (layOut) updateLabelSizes();
  addSubview(entry);
}

std::u16string LJList::titleKey(const std::u16string& text) const {
  return filing_->order ? filing_->order->letterKey(text) : lj::toLower(text);
}

// Goes by lower-cased text alone, even when a letter index is set.
void LJList::sort() {
  sortLabelsBy([](const std::u16string& text) { return lj::toLower(text); });
}

// Computes each key once instead of in every comparison. The pointers in labels_ are empty until
// the last loop refills them, so key must not read labels_.
template <class Key>
void LJList::sortLabelsBy(const Key& key) {
  std::vector<std::pair<std::u16string, std::shared_ptr<LJPanel>>> keyed;
  keyed.reserve(labels_.size());
  for (auto& label : labels_) keyed.emplace_back(key(label->text()), std::move(label));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) labels_[i] = std::move(keyed[i].second);
}

// Reuses panels by position: with five panels and three records, three are refilled and two
// removed. An empty vector leaves the panels in place and only lays them out again.
void LJList::replaceLabelsWith(const std::vector<LJAppPtr>& apps) {
  // The caller may pass this list's own recents.
  const std::vector<LJAppPtr> replacements = apps;
  // The touched panel may be refilled or removed below, so the hold on it goes first.
  currentlyTouchedPanel_ = nullptr;
  const std::size_t n = replacements.size();
  if (n > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i < labels_.size()) {
        labels_[i]->setMode(mode_);
        labels_[i]->setApp(replacements[i]);
      } else {
        // Each layout in between would be overwritten by the one below: every pass places every entry
        // afresh (or, in a grid without room, none at all, whatever the count).
        appendAppEntry(replacements[i], false);
      }
    }
    while (labels_.size() > n) {
      labels_.back()->removeFromSuperview();
      labels_.pop_back();
    }
  }
  updateDynamicSize();
  updateLabelSizes();
}

void LJList::setTitle(const std::u16string& title) {
  if (!titleLabel_) {
    titleLabel_ = ljp::Label::create(ljp::makeRect(0, 0, frame().width(), 30));
    titleLabel_->setName("titleLabel");
    titleLabel_->setTextColor(ljp::Color::darkGray());
    titleLabel_->setTextAlignment(ljp::kTextAlignmentCenter);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setAccessibilityRole(ljp::AccessibilityRole::Heading);
    addSubview(titleLabel_);
  }
  titleLabel_->setText(title);
  // Reserves the 30 points that the title label occupies.
  padding_.top = 30;
  updateLabelSizes();
}

std::u16string LJList::accessibilityLabel() const {
  auto own = View::accessibilityLabel();
  if (!own.empty() || !titleLabel_) return own;
  return titleLabel_->text();
}

void LJList::setMode(std::int32_t mode) {
  mode_ = mode;
  updateLabelSizes();
}

// Trims from the front: five recents under a cap of three lose the first two. The size is cast to
// a signed type because an unsigned comparison would turn a negative cap into a huge one.
void LJList::setMaxElementCount(std::int32_t count) {
  maxElementCount_ = count;
  // A negative cap empties the recents instead of looping on an empty sequence.
  while (!recents_.empty() && static_cast<std::int64_t>(recents_.size()) > count)
    recents_.erase(recents_.begin());
  replaceLabelsWith(recents_);
}

// The filing stays, so a list that has filed records still refuses setLetterIndex and adoptFiling
// afterwards.
void LJList::clear() {
  for (const auto& label : labels_) label->removeFromSuperview();
  labels_ = {};
  recents_ = {};
}

namespace {

ljp::Description describeInsets(const ljp::EdgeInsets& insets) {
  auto out = ljp::Description::array();
  out.push(insets.top);
  out.push(insets.left);
  out.push(insets.bottom);
  out.push(insets.right);
  return out;
}

// A null record is written as null, so positions match the vector.
ljp::Description describeIdentifiers(const std::vector<LJAppPtr>& apps) {
  auto out = ljp::Description::array();
  for (const auto& app : apps)
    out.push(app ? ljp::utf8FromUtf16(app->displayIdentifier()) : ljp::Description(nullptr));
  return out;
}

}  // namespace

void LJList::describe(ljp::Description& out) const {
  View::describe(out);
  out.set("mode", mode_);
  out.set("dynamicSizeType", dynamicSizeType_);
  out.set("maxElementCount", maxElementCount_);
  out.set("isFrozen", isFrozen_);
  out.set("forceHidden", forceHidden_);
  out.set("startOnRelease", startOnRelease_);
  out.set("margin", describeInsets(margin_));
  out.set("padding", describeInsets(padding_));
  auto titles = ljp::Description::object();
  for (const auto& [title, bucket] : apps())
    titles.set(ljp::utf8FromUtf16(title), describeIdentifiers(bucket));
  out.set("titles", std::move(titles));
  out.set("recents", describeIdentifiers(recents_));
  // The index counts all subviews, text labels included, so it can differ from the panel's place
  // in labels_.
  ljp::Description touched;
  if (currentlyTouchedPanel_) {
    const auto& views = subviews();
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (views[i] == currentlyTouchedPanel_) {
        touched = ljp::Description(static_cast<long long>(i));
        break;
      }
    }
  }
  out.set("touched", std::move(touched));
}
