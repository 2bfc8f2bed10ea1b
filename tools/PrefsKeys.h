// Every setting the launcher reads from its preferences store: its type, its default, the values it knows and
// what it does, for the settings tool to list and to check values against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prefs {

enum class KeyType { Bool, Int, Real, String, StringArray };

// The whole numbers from `low` to `high` that the launcher gives a meaning of their own.
struct IntRange {
  std::int64_t low;
  std::int64_t high;
  bool contains(std::int64_t v) const { return v >= low && v <= high; }
};

struct KnownKey {
  std::string_view name;  // a per-application key ends in "<ID>"
  KeyType type;
  std::string_view fallback;  // in effect when the key is absent
  std::string_view meaning;
  std::optional<IntRange> range{};  // for an Int key whose other values the launcher does not tell apart
};

const std::vector<KnownKey>& knownKeys();
// The entry that `key` is (a per-application key matches by its prefix), or nullptr.
const KnownKey* findKnownKey(std::string_view key);
std::string_view typeName(KeyType type);
// The names of the known keys, comma-separated, for messages.
std::string knownKeyNames();

}  // namespace prefs
