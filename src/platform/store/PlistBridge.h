// Between libplist and the value tree. Arrays and dictionaries are walked with libplist's iterators: indexed
// access in libplist 2.2 walks a child list from its start each time, which made reading quadratic.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/store/PlistValue.h"

namespace ljp {

class PlistBridge {
 public:
  // Parses bytes that have passed the bounds check (PlistBounds); nullptr when libplist refuses them.
  static PlistPtr parse(std::string_view bytes, PlistFormat format);
  // libplist's own writers; nullopt when the tree holds what the form cannot carry (a NUL in a string, a
  // date beyond libplist's range, nesting past their bound, see firstOutsideXml).
  static std::optional<std::string> serialize(const PlistValue& root, PlistFormat format);
  // The first character of a string (of any string or key in a value) that the XML form cannot carry as it
  // is, or none: control characters other than tab, line feed and carriage return (written as a character
  // reference), U+FFFE and U+FFFF. Even as references, XML 1.0 has no room for them: conforming readers
  // reject such a file whole.
  static std::optional<char16_t> firstOutsideXml(const std::u16string& text);
  static std::optional<char16_t> firstOutsideXml(const PlistValue& value);
};

}  // namespace ljp
