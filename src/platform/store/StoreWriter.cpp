#include "platform/store/StoreWriter.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/PlistBridge.h"
#include "platform/store/PlistXmlSplice.h"
#include "platform/store/PropertyList.h"

namespace ljp {

namespace {

std::error_code systemError(int code) {
  return {code, std::generic_category()};
}

std::string characterName(char16_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// The first entry of `values` that the XML form cannot carry, and the character that keeps it out.
std::optional<std::pair<std::u16string, char16_t>> outsideXml(const PlistDictionary& values) {
  for (const auto& [key, value] : values.entries()) {
    auto c = PlistBridge::firstOutsideXml(key);
    if (!c && value) c = PlistBridge::firstOutsideXml(*value);
    if (c) return std::make_pair(key, *c);
  }
  return std::nullopt;
}

// The value element libplist writes for `value`, laid out as the store is.
std::optional<std::string> valueXml(const PlistValue& value, const std::string* indent) {
  const auto document = PlistBridge::serialize(value, PlistFormat::Xml);
  if (!document) return std::nullopt;
  const std::size_t root = document->find("<plist");
  const std::size_t start = root == std::string::npos ? root : document->find('>', root);
  const std::size_t end = document->rfind("</plist>");
  if (start == std::string::npos || end == std::string::npos || end <= start) return std::nullopt;
  std::string_view element(*document);
  element = element.substr(start + 1, end - start - 1);
  while (!element.empty() && (element.front() == '\n' || element.back() == '\n')) {
    if (element.front() == '\n') element.remove_prefix(1);
    if (!element.empty() && element.back() == '\n') element.remove_suffix(1);
  }
  return PlistXmlSplice::layout(element, indent);
}

// The store with only the changed entries rewritten, provided that it reads back as `after` (`tooLarge` says
// whether the reader would refuse it for its size alone); nullopt when the scan is in any doubt or a changed
// value cannot be written in the XML form.
std::optional<std::string> spliced(const PlistXmlSplice& splice, std::string_view original,
                                   const PlistDictionary& before, const PlistDictionary& after, bool compact,
                                   const PlistLimits& limits, bool* tooLarge) {
  *tooLarge = false;
  const std::string* indent = compact || !splice.indented() ? nullptr : &splice.indent();
  std::vector<PlistXmlSplice::Change> changes;
  for (const auto& [key, value] : after.entries()) {
    const PlistPtr old = before.get(key);
    if (old && value && *old == *value) continue;
    auto xml = value ? valueXml(*value, indent) : std::nullopt;
    if (!xml) return std::nullopt;
    changes.push_back({utf8FromUtf16(key), std::move(xml)});
  }
  for (const auto& [key, value] : before.entries()) {
    if (!after.contains(key)) changes.push_back({utf8FromUtf16(key), std::nullopt});
  }
  if (changes.empty()) return std::string(original);
  auto bytes = splice.apply(changes);
  if (!bytes) return std::nullopt;
  // The final word is the reader's: the result must read back as exactly the values meant. The reader reads
  // no more of a file than its bound, byte-order mark included; past it, the caller decides on the size.
  *tooLarge = bytes->size() > limits.maxFileBytes;
  if (*tooLarge) return bytes;
  const PlistRead again = PropertyListFile::loadBytes(*bytes, true, limits);
  *tooLarge = again.problem == PlistProblem::TooLarge;
  if (*tooLarge) return bytes;
  if (!again.ok() || !(*again.root->as<PlistDictionary>() == after)) return std::nullopt;
  return bytes;
}

}  // namespace

StoreWriter::Result StoreWriter::write(const std::string& path, std::string_view original, PlistFormat format,
                                       bool altered, const PlistDictionary& before,
                                       const PlistDictionary& after, const PlistLimits& limits) {
  Result result;
  const bool existingXml = !original.empty() && format == PlistFormat::Xml;
  const auto outside = outsideXml(after);

  if (existingXml) {
    // Untouched entries keep their bytes, whatever they hold; only the changed ones must suit the XML form.
    PlistDictionary changed;
    for (const auto& [key, value] : after.entries()) {
      const PlistPtr old = before.get(key);
      if (!old || !value || !(*old == *value)) changed.set(key, value);
    }
    if (!outsideXml(changed)) {
      if (const auto splice = PlistXmlSplice::scan(original)) {
        // The new entries follow the store's layout, or are written compactly where that keeps the store
        // within the reader's bound; failing both, the whole store is written compactly below.
        for (const bool compact : {false, true}) {
          bool tooLarge = false;
          const auto bytes = spliced(*splice, original, before, after, compact, limits, &tooLarge);
          if (!bytes) break;
          if (tooLarge) continue;
          result.error = AtomicFile::write(path, *bytes);
          return result;
        }
      }
    }
  }

  std::string formChange;
  if (format == PlistFormat::Xml && outside) {
    formChange = "the entry \"" + utf8FromUtf16(outside->first) + "\" holds " +
                 characterName(outside->second) + ", which the XML form cannot carry";
  }
  // The whole store written anew from what was read: only sound when the reader altered nothing.
  if (altered) {
    result.error = systemError(EINVAL);
    if (!formChange.empty()) result.why = formChange + ", and the store cannot be written whole unaltered";
    return result;
  }
  const PlistFormat form = formChange.empty() ? format : PlistFormat::Binary;
  if (!formChange.empty() && !original.empty()) result.note = "now in the binary form: " + formChange;
  const bool compact = existingXml && !PlistXmlSplice::looksIndented(original);
  result.error = PropertyListFile::write(path, PlistValue(PlistValue::Storage{after}), form, limits, compact);
  if (result.error) result.note.clear();
  return result;
}

std::string StoreWriter::Result::problem() const {
  if (!why.empty()) return why;
  switch (error.value()) {
    case EFBIG:
      return "the result would be too large to read back";
    case EINVAL:
      return "it holds a value that cannot be written back unaltered";
    default:
      return error.message();
  }
}

}  // namespace ljp
