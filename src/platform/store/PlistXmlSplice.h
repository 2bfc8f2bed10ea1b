// Changes entries of an XML store's top-level dictionary by editing its text: only the changed entries'
// bytes are replaced, so every other value (and every comment) stays exactly as it was, even one the
// property-list library could only read altered. The scan refuses anything it cannot follow for certain.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ljp {

class PlistXmlSplice {
 public:
  // One top-level entry to set (`valueXml` is the new value element) or, without `valueXml`, to remove.
  struct Change {
    std::string key;  // UTF-8, as the reader gives it
    std::optional<std::string> valueXml;
  };

  // Scans an XML store; nullopt when it is not one top-level dictionary the scan follows exactly.
  static std::optional<PlistXmlSplice> scan(std::string_view xml);

  // The store with the changes made; nullopt when a changed key occurs more than once. New entries go last.
  std::optional<std::string> apply(const std::vector<Change>& changes) const;

  // Whether the store is laid out with line breaks and indentation, or written compactly.
  bool indented() const { return indented_; }
  // The indentation of the top-level dictionary's entries ("\t" as libplist writes).
  const std::string& indent() const { return indent_; }

  // libplist's XML of one value (or a whole document) laid out again: compact without `indent`, else every
  // line break between elements followed by `indent` as well. Text inside strings and keys is left alone.
  static std::string layout(std::string_view xml, const std::string* indent);
  // Whether a whole XML document has line breaks between its elements.
  static bool looksIndented(std::string_view xml);

 private:
  struct Entry {
    std::string key;
    std::size_t start{0};       // where the entry begins: just after the previous one (or the opening tag)
    std::size_t valueStart{0};  // the value element
    std::size_t valueEnd{0};
  };

  std::string text_;
  std::vector<Entry> entries_;
  std::size_t openEnd_{0};  // just after "<dict>"
  std::size_t closeStart_{0};
  bool selfClosing_{false};  // "<dict/>": openEnd_ and closeStart_ bound the tag itself
  bool indented_{false};
  std::string indent_;
};

}  // namespace ljp
