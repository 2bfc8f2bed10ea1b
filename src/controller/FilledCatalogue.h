// What the last fill made of the catalogue: a record for each application it listed and the strip's filing of
// them. An activation over the same catalogue, with the same applications hidden, the same icons and the same
// settings of the filing, takes them as they are instead of making and filing every record again; anything
// that differs makes the fill start afresh.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/LJApp.h"
#include "list/LJList.h"
#include "platform/services/AppCatalogue.h"

// The settings that decide under which letter, and in which order, the strip files the applications.
struct FilingSettings {
  bool groupLetters{false};
  std::u16string letterIndexSetting;                 // as stored, when it named an index
  std::string letterLocale;                          // the index's locale; empty: by first character
  std::map<std::u16string, std::u16string> letters;  // the letters the user chose, by identifier
  friend bool operator==(const FilingSettings&, const FilingSettings&) = default;
};

class FilledCatalogue {
 public:
  using Entries = ljp::CatalogueBackend::Entries;

  // Whether the last fill listed these entries with these hidden and these settings of the filing. Entries
  // handed out again as the same list are the same without comparing them.
  bool matches(const Entries& entries, const std::set<std::u16string>& hidden,
               const FilingSettings& settings) const;
  // Whether each listed record's icon is the one the catalogue gives now at `size` (asked for in list order).
  bool iconsUnchanged(ljp::ApplicationList& catalogue, int size) const;

  // A record for each entry, in list order; null for an entry hidden by the settings.
  const std::vector<LJAppPtr>& apps() const { return apps_; }
  const std::shared_ptr<const LJList::Filing>& filing() const { return filing_; }

  void remember(Entries entries, std::set<std::u16string> hidden, FilingSettings settings,
                std::vector<LJAppPtr> apps, std::shared_ptr<const LJList::Filing> filing);
  void forget() { *this = FilledCatalogue(); }

 private:
  Entries entries_;
  std::set<std::u16string> hidden_;
  FilingSettings settings_;
  std::vector<LJAppPtr> apps_;
  std::shared_ptr<const LJList::Filing> filing_;
};
