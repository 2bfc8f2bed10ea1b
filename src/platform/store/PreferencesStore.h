// The launcher's preferences store as a file: read with the reason when it cannot be, its recents list, and
// every change made under its lock, so that the launcher and the settings tool treat a damaged, special,
// refused or busy store alike and never lose what it holds.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/store/PropertyList.h"

namespace ljp {

class PreferencesStore {
 public:
  // What to do with a store whose content cannot be read.
  enum class OnDamage {
    Refuse,     // change nothing (the settings tool: the user can look at it)
    KeepAside,  // move it to a free "<name>.unreadable[.N]" and start a new store (a launch)
  };
  struct Outcome {
    bool written{false};
    std::string problem;  // why nothing was written; empty when the change asked for no write
    std::string note;     // what a write changed beyond the values (the store's form), to be said
  };

  explicit PreferencesStore(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // The store as it is now, without the lock.
  PlistRead read() const { return PropertyListFile::load(path_, true); }

  // Reads, changes and writes the store under its lock, waiting at most `patience` for it. `change` says
  // whether there is anything to write. The store is written back in its own form and layout (StoreWriter).
  Outcome update(const std::function<bool(PlistDictionary&)>& change, OnDamage onDamage,
                 std::chrono::milliseconds patience) const;

  // The identifiers of the stored recents, oldest first: the strings of the array under the recents key
  // `key`; nothing when the entry is not an array.
  static std::vector<std::u16string> recents(const PlistDictionary& values, const char16_t* key);

  // Moves a damaged file to the first free "<path>.unreadable", "<path>.unreadable.1", ...; the error when it
  // cannot be kept aside.
  static std::error_code keepAside(const std::string& path, std::string* keptAs = nullptr);

 private:
  std::string path_;
};

}  // namespace ljp
