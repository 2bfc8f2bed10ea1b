// The user-defaults service: values of a preferences domain by key. A domain's values are those of its file,
// "/var/mobile/Library/Preferences/<domain>.plist" (mapped under the device root), as the file is now: the
// file is read again only when it has changed, so a run of lookups costs one read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/store/PropertyList.h"

namespace ljp {

class UserDefaults {
 public:
  static UserDefaults& standardUserDefaults();
  // A defaults object for a suite (a domain of its own).
  explicit UserDefaults(std::string suiteName = {});

  // The value under `key` in `domain`, or nullptr.
  PlistPtr objectForKeyInDomain(const std::u16string& key, const std::string& domain);
  // Drops what was read, so the next lookup reads the file again.
  bool synchronize();

  // The system path of a domain's file.
  static std::string pathForDomain(const std::string& domain);

  // Test hook: how many times, in this process, a domain's file has been read.
  static std::uint64_t fileReadCountForTesting();

 private:
  std::string suiteName_;
};

}  // namespace ljp
