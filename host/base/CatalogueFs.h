// The file-system calls of the catalogues, in one place so that a test can count them through a hook.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/FileStamp.h"

namespace host {

class CatalogueFs {
 public:
  // What identifies one version of a file or folder.
  using Stamp = ljp::FileStamp;
  struct Child {
    std::string name;
    bool folder{false};
  };

  // Told of every call before it is made: its kind ("stat", "list", "read", "watch", or "check" for the calls
  // that only look for changes) and its path.
  using Hook = std::function<void(const char* kind, const std::string& path)>;
  static void setHookForTesting(Hook hook);
  static void note(const char* kind, const std::string& path);

  // The stamp of a file or folder (links followed), or nullopt when there is none. `kind` names the call for
  // the hook.
  static std::optional<Stamp> stamp(const std::string& path, const char* kind = "stat");
  // The entries of a folder but "." and "..", in no particular order; empty when it cannot be read.
  static std::vector<Child> list(const std::string& folder);
  // The whole file, or nullopt when it cannot be read or holds more than `maxBytes`; `stamp` (when given)
  // receives the stamp of the file read.
  static std::optional<std::string> read(const std::string& path, std::size_t maxBytes,
                                         Stamp* stamp = nullptr);
  // At most the first `bytes` bytes of a regular file, or nullopt when it cannot be read.
  static std::optional<std::string> head(const std::string& path, std::size_t bytes);
};

}  // namespace host
