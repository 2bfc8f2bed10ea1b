#include <map>
#include <set>
#include <string_view>
#include <unordered_set>

#include "common/LatinName.h"
#include "common/Text.h"
#include "controller/LetterjumpController.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Utf.h"
#include "platform/services/AppCatalogue.h"
#include "platform/store/PreferencesStore.h"

namespace {

constexpr char16_t kLeftToRightMark = u'\u200E';
constexpr int kIconSize = 59;

// What the settings say of the applications, from one pass over the store's keys.
struct StoredChoices {
  std::set<std::u16string> hidden;
  std::unordered_set<std::u16string> favourites;
  std::unordered_set<std::u16string> recents;
  std::map<std::u16string, std::u16string> letters;
};

// A letter the user chose for an application, if the stored value is one; another program may have stored
// anything, which is left out with one log line.
void takeLetter(StoredChoices& choices, const std::u16string& key, const ljp::PlistPtr& value) {
  const std::u16string identifier = key.substr(std::u16string_view(lj::kLetterKeyPrefix).size());
  const auto* letter = value ? value->as<std::u16string>() : nullptr;
  if (letter && lj::isOneLetter(*letter)) {
    choices.letters[identifier] = *letter;
    return;
  }
  constexpr std::size_t kShown = 200;
  ljp::log(ljp::utf8FromUtf16(key.substr(0, kShown)) + (key.size() > kShown ? "..." : "") +
           " is not one letter; ignored");
}

StoredChoices storedChoices(const std::optional<ljp::PlistDictionary>& prefs) {
  StoredChoices choices;
  if (!prefs) return choices;
  const std::u16string_view hiddenPrefix = lj::kHiddenKeyPrefix;
  const std::u16string_view favouritePrefix = lj::kFavouriteKeyPrefix;
  const std::u16string_view letterPrefix = lj::kLetterKeyPrefix;
  for (const auto& [key, value] : prefs->entries()) {
    if (key.size() > letterPrefix.size() && key.starts_with(letterPrefix)) {
      takeLetter(choices, key, value);
      continue;
    }
    const bool hidden = key.starts_with(hiddenPrefix);
    if (!hidden && !key.starts_with(favouritePrefix)) continue;
    if (!value || !value->boolValue()) continue;
    if (hidden) {
      choices.hidden.insert(key.substr(hiddenPrefix.size()));
    } else {
      choices.favourites.insert(key.substr(favouritePrefix.size()));
    }
  }
  for (auto& identifier : ljp::PreferencesStore::recents(*prefs, lj::kRecentsKey))
    choices.recents.insert(std::move(identifier));
  return choices;
}

void addChosen(LJView& view, const StoredChoices& choices, const std::u16string& identifier,
               const LJAppPtr& app) {
  if (choices.favourites.contains(identifier)) view.addFavourite(app);
  if (choices.recents.contains(identifier)) view.addRecent(app);
}

FilingSettings filingSettings(const LJView& view, const StoredChoices& choices) {
  const auto& index = view.letterIndex();
  return FilingSettings{view.groupNonStandardLetters(), view.letterIndexSetting(),
                        index ? index->locale() : "", choices.letters};
}

// Makes a record for every application the settings do not hide and files it; remembers the records and the
// strip's filing when the strip started empty.
void fillAfresh(LJView* view, FilledCatalogue& filled, const FilledCatalogue::Entries& applications,
                StoredChoices choices) {
  auto& catalogue = ljp::ApplicationList::sharedApplicationList();
  const auto strip = view ? view->alphabetPanel() : nullptr;
  const bool stripWasEmpty = strip && strip->apps().empty();
  // Filing by an alphabet is where names in other scripts are expected; only then is each worked out.
  const bool latinNames = view && view->letterIndex();
  std::vector<LJAppPtr> apps(applications->size());
  for (std::size_t i = 0; i < applications->size(); ++i) {
    const auto& entry = (*applications)[i];
    const std::u16string& identifier = entry.identifier;
    if (choices.hidden.contains(identifier)) continue;

    auto icon = catalogue.iconOfSize(kIconSize, identifier);
    auto app = std::make_shared<LJApp>();
    app->setDisplayIdentifier(identifier);
    std::u16string name = entry.displayName;
    if (!name.empty() && name.front() == kLeftToRightMark) name.erase(0, 1);
    if (latinNames) app->setLatinName(lj::latinName(name));
    app->setDisplayName(std::move(name));
    app->setImage(std::move(icon));
    apps[i] = app;

    if (view) {
      view->addApp(app);
      addChosen(*view, choices, identifier, app);
    }
  }
  if (stripWasEmpty) {
    FilingSettings settings = filingSettings(*view, choices);
    filled.remember(applications, std::move(choices.hidden), std::move(settings), std::move(apps),
                    strip->sharedFiling());
  } else {
    filled.forget();
  }
}

// Gives the view what the last fill made, when it was made from the same catalogue, settings and icons;
// false, with the view untouched, otherwise.
bool fillAsBefore(LJView& view, const FilledCatalogue& filled, const FilledCatalogue::Entries& applications,
                  const StoredChoices& choices) {
  const auto& strip = view.alphabetPanel();
  if (!strip || !filled.matches(applications, choices.hidden, filingSettings(view, choices))) return false;
  if (!filled.iconsUnchanged(ljp::ApplicationList::sharedApplicationList(), kIconSize)) return false;
  if (!strip->adoptFiling(filled.filing())) return false;
  // Favourites and recents go in in list order, as a fill afresh adds them.
  const auto& apps = filled.apps();
  for (std::size_t i = 0; i < apps.size(); ++i) {
    if (apps[i]) addChosen(view, choices, (*applications)[i].identifier, apps[i]);
  }
  return true;
}

}  // namespace

void LetterjumpController::fill() {
  auto view = ljv_;
  auto window = ljw_;

  // One read of the store for the whole fill.
  StoredChoices choices =
      storedChoices(ljp::PropertyListFile::readDictionary(ljp::Paths::map(lj::kPreferencesPath)));
  if (view) view->setLetterOverrides(choices.letters);
  const auto applications =
      ljp::ApplicationList::sharedApplicationList().applicationsFilteredUsingPredicate(nullptr);
  if (!view || !fillAsBefore(*view, filled_, applications, choices))
    fillAfresh(view.get(), filled_, applications, std::move(choices));
  if (view) view->sort();
  if (window && view) window->addSubview(view);
}
