// The list widget: a column, row or grid of entries (letters or applications) with an optional title and an
// empty-state text. The letter strip, the sublist and the two content panels are all lists.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/LJApp.h"
#include "common/LetterIndex.h"
#include "list/LJListMode.h"
#include "list/LJPanel.h"
#include "platform/base/Geometry.h"
#include "platform/toolkit/Label.h"
#include "platform/toolkit/View.h"

class LJList : public ljp::View {
 public:
  static std::shared_ptr<LJList> create(ljp::Rect frame = ljp::kZeroRect);
  explicit LJList(ljp::Rect frame) : ljp::View(frame) {}

  const char* className() const override { return "LJList"; }

  // Content (the list re-lays itself out after every change but `sort`).
  void setupColors();
  const std::shared_ptr<LJList>& sublist() const { return sublist_; }
  void setSublist(std::shared_ptr<LJList> sublist) { sublist_ = std::move(sublist); }
  void addAppForTitle(const LJAppPtr& app, const std::u16string& title);
  void addTitle(const std::u16string& title);
  void addApp(const LJAppPtr& app);
  void sort();
  void replaceLabelsWith(const std::vector<LJAppPtr>& apps);
  void setTitle(const std::u16string& title);
  void clear();

  // Geometry.
  void updateLabelSizes();
  void updateDynamicSize();
  void correctPosition();

  // Touch selection.
  void touchedAtPoint(ljp::Point p);
  void releasedAtPoint(ljp::Point p);
  void clearSelection();
  // Fills the sublist with `apps` for one of this list's entries as touching the entry does with its bucket:
  // titled `title`, level with the entry and kept inside the superview.
  void fillSublistFor(const LJPanel& entry, const std::vector<LJAppPtr>& apps, const std::u16string& title);

  // What addAppForTitle has filed: each title's records in order, with the names' keys that filing more of
  // them compares (lower-cased names, or the collation keys of the letter index the list files by), and the
  // titles in the order each first came. One filing can serve several lists in
  // turn (the controller keeps the strip's between activations); a list copies a shared filing before it
  // changes it.
  struct Filing {
    // The lower-cased display names of one bucket's records, so that filing compares each name without
    // case-mapping it again. The names live in `store`; `order` points into it in bucket order. Records
    // added since the bucket was last read wait in `added`, in the order they came, and are filed all at
    // once: one by one, a catalogue in descending order would move the whole bucket for every record.
    struct BucketKeys {
      std::deque<std::u16string> store;
      std::vector<const std::u16string*> order;
      std::vector<std::pair<const std::u16string*, LJAppPtr>> added;
    };
    std::map<std::u16string, std::vector<LJAppPtr>> apps;
    std::map<std::u16string, BucketKeys> keys;
    std::vector<std::u16string> titles;
    bool hasAdded{false};
    // Whose order the titles and names follow; none: by lower-cased text, code unit by code unit.
    std::shared_ptr<const lj::LetterIndex> order;
  };
  // Files titles and names in the order of a letter index (null: by lower-cased text). Takes effect only on a
  // list that has filed nothing yet, and says whether it did.
  bool setLetterIndex(std::shared_ptr<const lj::LetterIndex> index);
  const std::shared_ptr<const lj::LetterIndex>& letterIndex() const { return filing_->order; }
  // The filing as it stands, with every record filed.
  std::shared_ptr<const Filing> sharedFiling() const;
  // Takes another list's filing as if each of its records had been added here in turn: its titles are added
  // in the order they first came. A list that has filed anything already, or files in another order, keeps
  // what it has and says false.
  bool adoptFiling(std::shared_ptr<const Filing> filing);

  // Fields.
  const std::map<std::u16string, std::vector<LJAppPtr>>& apps() const {
    fileAddedApps();
    return filing_->apps;
  }
  const std::vector<std::shared_ptr<LJPanel>>& labels() const { return labels_; }
  const std::vector<LJAppPtr>& recents() const { return recents_; }
  std::vector<LJAppPtr>& mutableRecents() { return recents_; }
  void setRecents(std::vector<LJAppPtr> recents) { recents_ = std::move(recents); }
  const std::shared_ptr<LJPanel>& currentlyTouchedPanel() const { return currentlyTouchedPanel_; }
  bool startOnRelease() const { return startOnRelease_; }
  void setStartOnRelease(bool v) { startOnRelease_ = v; }
  bool forceHidden() const { return forceHidden_; }
  void setForceHidden(bool v) { forceHidden_ = v; }
  bool isFrozen() const { return isFrozen_; }
  void setIsFrozen(bool v) { isFrozen_ = v; }
  std::int32_t dynamicSizeType() const { return dynamicSizeType_; }
  void setDynamicSizeType(std::int32_t v) { dynamicSizeType_ = v; }
  std::int32_t mode() const { return mode_; }
  void setMode(std::int32_t mode);
  std::int32_t maxElementCount() const { return maxElementCount_; }
  void setMaxElementCount(std::int32_t count);
  const ljp::EdgeInsets& margin() const { return margin_; }
  void setMargin(const ljp::EdgeInsets& m) { margin_ = m; }
  const ljp::EdgeInsets& padding() const { return padding_; }
  void setPadding(const ljp::EdgeInsets& p) { padding_ = p; }
  const std::shared_ptr<ljp::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ljp::Label>& emptyLabel() const { return emptyLabel_; }

  // A reader names a list by its title, unless it was given a label of its own.
  std::u16string accessibilityLabel() const override;

  void describe(ljp::Description& out) const override;

 private:
  void initialize();
  // Appends an application entry; `layOut` false leaves the layout to the caller.
  void appendAppEntry(const LJAppPtr& app, bool layOut);
  // Files every record that addAppForTitle has taken since the buckets were last read.
  void fileAddedApps() const;
  // The filing, copied first if another list shares it.
  Filing& ownFiling() const;
  // The key by which an entry's text is placed among the strip's letters.
  std::u16string titleKey(const std::u16string& text) const;
  template <class Key>
  void sortLabelsBy(const Key& key);

  // Filed on reading, hence mutable; never null.
  mutable std::shared_ptr<Filing> filing_{std::make_shared<Filing>()};
  std::vector<std::shared_ptr<LJPanel>> labels_;
  std::vector<LJAppPtr> recents_;
  std::shared_ptr<LJPanel> currentlyTouchedPanel_;
  std::shared_ptr<LJList> sublist_;
  bool startOnRelease_{true};
  bool forceHidden_{false};
  bool isFrozen_{false};
  std::int32_t dynamicSizeType_{LJListSizeFitEntries};
  std::int32_t mode_{LJListModeLetters};
  std::int32_t maxElementCount_{999};
  ljp::EdgeInsets margin_;
  ljp::EdgeInsets padding_;
  std::shared_ptr<ljp::Label> titleLabel_;
  std::shared_ptr<ljp::Label> emptyLabel_;
};
