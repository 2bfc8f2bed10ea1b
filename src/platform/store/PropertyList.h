// Property-list files read whole (with the reason when they cannot be) and written whole with a durable
// atomic replace, in a form the reader takes back.
#pragma once

#include <optional>
#include <string>
#include <system_error>

#include "platform/store/PlistBounds.h"
#include "platform/store/PlistValue.h"
#include "platform/store/StoreLock.h"

namespace ljp {

// One read of a file: its root, or why there is none.
struct PlistRead {
  PlistProblem problem{PlistProblem::None};
  std::error_code error;  // the system's reason, for Unreadable
  PlistFormat format{PlistFormat::Xml};
  PlistPtr root;
  bool altered{false};  // some value came through the parser altered: do not write the file back from it
  bool ok() const { return problem == PlistProblem::None; }
  // "<path> is nested too deep (more than 64 levels)" and the like.
  std::string message(const std::string& path, const PlistLimits& limits = {}) const;
};

class PropertyListFile {
 public:
  // Reads the file whole; `dictionary`: the root must be a dictionary (NotDictionary otherwise). `bytes`,
  // when given, receives the file's bytes as read.
  static PlistRead load(const std::string& path, bool dictionary, const PlistLimits& limits = {},
                        std::string* bytes = nullptr);
  static PlistRead loadBytes(std::string_view bytes, bool dictionary, const PlistLimits& limits = {});

  // Reads the file whole. nullopt when it is missing, over a limit, not a property list, or its root is not a
  // dictionary. `format`, when given, receives the form the file was in.
  static std::optional<PlistDictionary> readDictionary(const std::string& path, PlistFormat* format = nullptr,
                                                       const PlistLimits& limits = {});
  // Reads the file whole with any root type (the host's catalogue file is an array); nullptr as above.
  static PlistPtr read(const std::string& path, PlistFormat* format = nullptr,
                       const PlistLimits& limits = {});
  // Parses bytes already in memory under the same rules.
  static std::optional<PlistDictionary> parseDictionary(const std::string& bytes,
                                                        PlistFormat* format = nullptr,
                                                        const PlistLimits& limits = {});
  static PlistPtr parse(const std::string& bytes, PlistFormat* format = nullptr,
                        const PlistLimits& limits = {});
  static std::optional<std::string> serialize(const PlistValue& root, PlistFormat format);

  // Writes the file whole through AtomicFile, the XML form indented unless `compact` (or too large so).
  // Refuses (EINVAL) a tree the form cannot carry exactly and (EFBIG) a result the reader would refuse under
  // `limits`, leaving the old file as it was.
  static std::error_code write(const std::string& path, const PlistValue& root, PlistFormat format,
                               const PlistLimits& limits = {}, bool compact = false);
  static bool writeAtomically(const std::string& path, const PlistValue& root, PlistFormat format) {
    return !write(path, root, format);
  }

  // Test hook: makes the named step of the next writes fail ("open", "write", "fsync", "rename"); empty:
  // none.
  static void injectWriteFailureForTesting(std::string step);
};

}  // namespace ljp
