// Every setting the launcher reads from its preferences store: its type, its default and what it does, for
// the settings tool to list and to check values against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prefs {

enum class KeyType { Bool, Int, Real, String, StringArray };

struct KnownKey {
  std::string_view name;  // a per-application key ends in "<ID>"
  KeyType type;
  std::string_view fallback;  // in effect when the key is absent
  std::string_view meaning;
};

const std::vector<KnownKey>& knownKeys();
// The entry that `key` is (a per-application key matches by its prefix), or nullptr.
const KnownKey* findKnownKey(std::string_view key);
std::string_view typeName(KeyType type);
// The names of the known keys, comma-separated, for messages.
std::string knownKeyNames();

}  // namespace prefs
