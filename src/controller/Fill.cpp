#include <unordered_set>

#include "controller/LetterjumpController.h"
#include "platform/AppCatalogue.h"
#include "platform/Paths.h"
#include "platform/PreferencesStore.h"

namespace {

constexpr char16_t kLeftToRightMark = u'\u200E';
constexpr int kIconSize = 59;

bool storedFlag(const ljp::PlistDictionary& prefs, const std::u16string& key) {
  auto value = prefs.get(key);
  return value && value->boolValue();
}

}  // namespace

void LetterjumpController::fill() {
  auto view = ljv_;
  auto window = ljw_;

  // One read of the store for the whole fill.
  const auto prefs = ljp::PropertyListFile::readDictionary(ljp::Paths::map(lj::kPreferencesPath));
  std::unordered_set<std::u16string> recents;
  if (prefs) {
    for (auto& identifier : ljp::PreferencesStore::recents(*prefs, lj::kRecentsKey))
      recents.insert(std::move(identifier));
  }

  auto& catalogue = ljp::ApplicationList::sharedApplicationList();
  const auto applications = catalogue.applicationsFilteredUsingPredicate(nullptr);
  for (const auto& entry : *applications) {
    const std::u16string& identifier = entry.identifier;
    if (prefs && storedFlag(*prefs, lj::kHiddenKeyPrefix + identifier)) continue;

    auto icon = catalogue.iconOfSize(kIconSize, identifier);
    auto app = std::make_shared<LJApp>();
    app->setDisplayIdentifier(identifier);
    std::u16string name = entry.displayName;
    if (!name.empty() && name.front() == kLeftToRightMark) name.erase(0, 1);
    app->setDisplayName(std::move(name));
    app->setImage(std::move(icon));

    if (view) view->addApp(app);
    if (prefs) {
      if (view && storedFlag(*prefs, lj::kFavouriteKeyPrefix + identifier)) view->addFavourite(app);
      if (view && recents.contains(identifier)) view->addRecent(app);
    }
  }
  if (view) view->sort();
  if (window && view) window->addSubview(view);
}
