#include "PrefsKeys.h"

namespace prefs {

namespace {

constexpr std::string_view kPerApplication = "<ID>";

}  // namespace

const std::vector<KnownKey>& knownKeys() {
  static const std::vector<KnownKey> keys = {
      {"favouritesGridMode", KeyType::Int, "4",
       "favourites layout: 0 row, 1 column icon right, 2 icon left, 3 letters, 4 grid"},
      {"recentsGridMode", KeyType::Int, "4",
       "recents layout, as favouritesGridMode; also 3 recents for 0, 9 for 4, else 7"},
      {"favouritesHidden", KeyType::Bool, "panel shown", "true shows the favourites panel, false hides it"},
      {"recentsHidden", KeyType::Bool, "panel shown", "true shows the recents panel, false hides it"},
      {"showCursor", KeyType::Bool, "cursor shown", "false hides the cursor beside the letters"},
      {"showClose", KeyType::Bool, "button opaque", "true leaves the close button almost transparent"},
      {"sideMode", KeyType::Int, "0", "side of the letters: 0 follows the touch, 1 right, 2 left"},
      {"useLegacyBlur", KeyType::Bool, "false", "background from a blurred snapshot of the screen"},
      {"useLightBlur", KeyType::Bool, "false", "a light blur style for the background"},
      {"useAnimation", KeyType::Bool, "false", "the overlay fades in when shown"},
      {"whiteTheme", KeyType::Bool, "false", "light colours (stays in force until restart once set)"},
      {"showBundleIdentifiers", KeyType::Bool, "false", "entries show identifiers instead of names"},
      {"groupNonStandardLetters", KeyType::Bool, "false", "names not starting with A-Z or 0-9 go under #"},
      {"letterIndex", KeyType::String, "empty",
       "letters of an alphabet: empty, by first character; locale, the user's (LC_ALL, else LC_COLLATE, else "
       "LANG); or a locale's name (ja, zh, zh-Hant, ko, ru, sv, de, ...): its letters and the Latin ones, "
       "names outside them under # whatever groupNonStandardLetters says"},
      {"LJBlacklist-<ID>", KeyType::Bool, "shown", "true leaves application ID out of every list"},
      {"LJFavourite-<ID>", KeyType::Bool, "not a favourite", "true puts application ID among the favourites"},
      {"LJLetter-<ID>", KeyType::String, "the name's letter",
       "the letter (one character) application ID is filed under, over either filing"},
      {"LJRecents", KeyType::StringArray, "no recents", "identifiers of recent launches, oldest first"},
  };
  return keys;
}

const KnownKey* findKnownKey(std::string_view key) {
  for (const auto& known : knownKeys()) {
    if (known.name.ends_with(kPerApplication)) {
      const auto prefix = known.name.substr(0, known.name.size() - kPerApplication.size());
      if (key.size() > prefix.size() && key.starts_with(prefix)) return &known;
    } else if (key == known.name) {
      return &known;
    }
  }
  return nullptr;
}

std::string_view typeName(KeyType type) {
  switch (type) {
    case KeyType::Bool:
      return "bool";
    case KeyType::Int:
      return "int";
    case KeyType::Real:
      return "real";
    case KeyType::String:
      return "string";
    case KeyType::StringArray:
      return "array of strings";
  }
  return "?";
}

std::string knownKeyNames() {
  std::string names;
  for (const auto& known : knownKeys()) {
    if (!names.empty()) names += ", ";
    names += known.name;
  }
  return names;
}

}  // namespace prefs
