// The launcher's names in the host process: the listener it registers, its defaults domain and its store.
#pragma once

inline constexpr const char* kLetterjumpListenerName = "com.quenbrook.letterjump";
inline constexpr const char* kLetterjumpPreferencesDomain = "com.quenbrook.letterjump";
inline constexpr const char* kLetterjumpPreferencesPath =
    "/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist";
