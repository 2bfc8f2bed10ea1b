#include "common/TypedPrefix.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/Text.h"

namespace lj {
namespace {

// Made at the first match and kept for the process; everything runs on the main thread. The root collation,
// not the user's locale: the POSIX locale's tailoring orders by code point and would tell case apart.
UCollator* collator() {
  static UCollator* const made = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("", &status);
    if (U_FAILURE(status)) {
      if (c) ucol_close(c);
      return static_cast<UCollator*>(nullptr);
    }
    ucol_setStrength(c, UCOL_PRIMARY);
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return c;
  }();
  return made;
}

// The primary weights of `text`, without the key's closing zero.
std::vector<std::uint8_t> primaryKey(UCollator* c, std::u16string_view text) {
  std::vector<std::uint8_t> key(text.size() * 4 + 8);
  const auto length = static_cast<int32_t>(text.size());
  int32_t size = ucol_getSortKey(c, text.data(), length, key.data(), static_cast<int32_t>(key.size()));
  if (size > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(size));
    size = ucol_getSortKey(c, text.data(), length, key.data(), size);
  }
  key.resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
  return key;
}

}  // namespace

namespace {

bool beginsWith(UCollator* c, const std::u16string& name, std::u16string_view typed,
                const std::vector<std::uint8_t>& prefix) {
  if (!c) {
    // Without the collation data, case alone is ignored.
    return toLower(name).starts_with(toLower(typed));
  }
  // At primary strength a key is the text's primary weights in order, so the name begins with the typed text
  // when the typed text's key begins the name's. (The one exception is a Thai or Lao vowel typed without the
  // consonant it is written before, which the collation weighs after that consonant.)
  const auto whole = primaryKey(c, name);
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

}  // namespace

bool nameBeginsWithTyped(const LJApp& app, std::u16string_view typed) {
  if (typed.empty()) return true;
  UCollator* c = collator();
  const auto prefix = c ? primaryKey(c, typed) : std::vector<std::uint8_t>();
  if (beginsWith(c, app.displayName(), typed, prefix)) return true;
  // A name in another script also answers to its Latin spelling, where the fill worked one out.
  return !app.latinName().empty() && beginsWith(c, app.latinName(), typed, prefix);
}

}  // namespace lj
