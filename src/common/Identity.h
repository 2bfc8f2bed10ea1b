// The launcher's identity, in one place: the name it listens under, its preferences domain and store, and the
// names of the settings it keeps per application and for the recents. Header-only, so that the host and the
// settings tool share it without linking the launcher.
#pragma once

namespace lj {

inline constexpr const char* kListenerName = "com.quenbrook.letterjump";
inline constexpr const char* kPreferencesDomain = "com.quenbrook.letterjump";
// The store's system path; Paths::map places it under the device root.
inline constexpr const char* kPreferencesPath =
    "/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist";

inline constexpr const char16_t* kRecentsKey = u"LJRecents";
// Followed by an application identifier.
inline constexpr const char16_t* kFavouriteKeyPrefix = u"LJFavourite-";
inline constexpr const char16_t* kHiddenKeyPrefix = u"LJBlacklist-";
inline constexpr const char16_t* kLetterKeyPrefix = u"LJLetter-";
// The alphabet the strip files by: empty (the first character), "locale" (the user's) or a locale's name.
inline constexpr const char16_t* kLetterIndexKey = u"letterIndex";
inline constexpr const char16_t* kUserLocaleWord = u"locale";

}  // namespace lj
