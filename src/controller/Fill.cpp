#include <set>
#include <string_view>
#include <unordered_set>

#include "controller/LetterjumpController.h"
#include "platform/base/Paths.h"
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
};

StoredChoices storedChoices(const std::optional<ljp::PlistDictionary>& prefs) {
  StoredChoices choices;
  if (!prefs) return choices;
  const std::u16string_view hiddenPrefix = lj::kHiddenKeyPrefix;
  const std::u16string_view favouritePrefix = lj::kFavouriteKeyPrefix;
  for (const auto& [key, value] : prefs->entries()) {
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

// Makes a record for every application the settings do not hide and files it; remembers the records and the
// strip's filing when the strip started empty.
void fillAfresh(LJView* view, FilledCatalogue& filled, const FilledCatalogue::Entries& applications,
                StoredChoices choices) {
  auto& catalogue = ljp::ApplicationList::sharedApplicationList();
  const auto strip = view ? view->alphabetPanel() : nullptr;
  const bool stripWasEmpty = strip && strip->apps().empty();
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
    app->setDisplayName(std::move(name));
    app->setImage(std::move(icon));
    apps[i] = app;

    if (view) {
      view->addApp(app);
      addChosen(*view, choices, identifier, app);
    }
  }
  if (stripWasEmpty) {
    filled.remember(applications, std::move(choices.hidden), view->groupNonStandardLetters(), std::move(apps),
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
  if (!strip || !filled.matches(applications, choices.hidden, view.groupNonStandardLetters())) return false;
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
  const auto applications =
      ljp::ApplicationList::sharedApplicationList().applicationsFilteredUsingPredicate(nullptr);
  if (!view || !fillAsBefore(*view, filled_, applications, choices))
    fillAfresh(view.get(), filled_, applications, std::move(choices));
  if (view) view->sort();
  if (window && view) window->addSubview(view);
}
