/*
 * Answers questions about the launcher's settings from one constant table: which entry a typed key
 * belongs to, how a type is spelled, and which names to show in a message. The table is built at
 * the first call of knownKeys, and the lookup and the name list both walk it from top to bottom.
 * Entries are handed out by reference or pointer and stay valid until the program exits. The
 * settings tool compares the type word a user types with typeName's, so those spellings are part
 * of its command line.
 */
#include "PrefsKeys.h"

#include "list/LJListMode.h"
#include "view/LJSideMode.h"

namespace prefs {

namespace {

// Stands at the end of a table name in place of the application's identifier; findKnownKey cuts it
// off to get the prefix.
constexpr std::string_view kPerApplication = "<ID>";

// What the lists and the view tell apart; any other value falls to the same place as one of these.
constexpr IntRange kListModes{LJListModeRow, LJListModeGrid};
// Both ranges rest on the enumerators' order: a mode added beyond the last one named here is
// refused by the tool's set command until the bound moves with it.
constexpr IntRange kSideModes{LJSideModeFollow, LJSideModeLeft};

}  // namespace

// The meanings say what the launcher does with each value, as src/view and src/controller read them: every
// setting is read when the overlay is built, at each activation.
const std::vector<KnownKey>& knownKeys() {
  // An entry that gives no range gets an empty one, which turns the range check off for that key.
  static const std::vector<KnownKey> keys = {
      {"favouritesGridMode", KeyType::Int, "4",
       "favourites panel layout: 0 row of icons, 1 column with icons right, 2 column with icons left, "
       "3 names only, 4 grid of icons; any other value acts as 1",
       kListModes},
      {"recentsGridMode", KeyType::Int, "4",
       "recents panel layout, as favouritesGridMode; also caps the launches the sublist keeps: 3 for 0, "
       "9 for 4, else 7",
       kListModes},
      {"favouritesHidden", KeyType::Bool, "panel shown",
       "despite its name: true shows the favourites panel, false hides it"},
      {"recentsHidden", KeyType::Bool, "panel shown",
       "despite its name: true shows the recents panel, false hides it"},
      {"showCursor", KeyType::Bool, "cursor shown", "false hides the round cursor under the finger"},
      {"showClose", KeyType::Bool, "button opaque",
       "despite its name: true makes the close button almost invisible (alpha 0.05), false opaque"},
      {"sideMode", KeyType::Int, "0",
       "where the letter strip stands: 0 at the edge the finger reaches, 1 right, 2 left; any other "
       "value acts as 0",
       kSideModes},
      {"useLegacyBlur", KeyType::Bool, "false",
       "true: the background is a blurred picture of the screen as it was when the launcher opened"},
      {"useLightBlur", KeyType::Bool, "false", "true: a light background blur in place of the dark one"},
      {"useAnimation", KeyType::Bool, "false", "true: the overlay fades in (0.35 s) when it opens"},
      {"whiteTheme", KeyType::Bool, "last value read (false at start)",
       "true: light colours and a light blur; a change applies at the next activation, but once the key is "
       "removed the last value stays until the launcher restarts"},
      {"showBundleIdentifiers", KeyType::Bool, "last value read (false at start)",
       "true: entries show identifiers instead of names; kept after removal until restart, as whiteTheme"},
      {"groupNonStandardLetters", KeyType::Bool, "false",
       "true: names whose first letter, upper-cased, is not A-Z or 0-9 are filed under #"},
      {"letterIndex", KeyType::String, "empty",
       "letters of an alphabet: empty, by first character; locale, the user's (LC_ALL, else LC_COLLATE, else "
       "LANG); or a locale's name (ja, zh, zh-Hant, ko, ru, sv, de, ...): its letters and the Latin ones, "
       "names outside them under # whatever groupNonStandardLetters says"},
      {"LJBlacklist-<ID>", KeyType::Bool, "shown", "true leaves application ID out of every list"},
      {"LJFavourite-<ID>", KeyType::Bool, "not a favourite",
       "true adds application ID to the favourites panel"},
      {"LJLetter-<ID>", KeyType::String, "the name's letter",
       "the letter (one character) application ID is filed under, over either filing"},
      {"LJRecents", KeyType::StringArray, "no recents",
       "identifiers of recent launches, oldest first, shown in the recents panel; the launcher keeps the "
       "last nine"},
  };
  return keys;
}

// The first entry that fits wins. A per-application key must be longer than its prefix:
// LJFavourite-abc matches LJFavourite-<ID> through its first 12 characters, while LJFavourite-
// alone names no application and gives nullptr.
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

// There is no default case, so a compiler can warn when a new KeyType has no word here.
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
    // The separator goes in front of every name but the first, so the list has no trailing comma.
    if (!names.empty()) names += ", ";
    names += known.name;
  }
  return names;
}

}  // namespace prefs
