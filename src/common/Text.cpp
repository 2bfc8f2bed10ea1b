/*
 * Maps case and tests for a single letter through ICU. Both case functions share one helper that
 * retries with a larger buffer; the letter test rejects malformed text before it looks at
 * character type and cluster boundaries.
 */
#include "common/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>

namespace lj {
namespace {

using CaseFunction = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::u16string mapCase(std::u16string_view text, CaseFunction fn) {
  if (text.empty()) return {};
  std::u16string out(text.size(), u'\0');
  // The root locale: no language-specific rules (no Turkish dotted i).
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = fn(out.data(), static_cast<int32_t>(out.size()), text.data(),
                        static_cast<int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // ICU reports the full length needed, so the second attempt fits: "ß" upper-cased overflows
      // one unit, then gets two.
      out.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::u16string(text);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::u16string(text);
}

}  // namespace

std::u16string toUpper(std::u16string_view text) {
  return mapCase(text, u_strToUpper);
}
std::u16string toLower(std::u16string_view text) {
  return mapCase(text, u_strToLower);
}

bool isOneLetter(std::u16string_view text) {
  if (text.empty()) return false;
  const auto length = static_cast<int32_t>(text.size());
  UChar32 first = 0;
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    if (U_IS_SURROGATE(c)) return false;  // half of a pair, alone
    // Holds only for the first code point; after later ones the index exceeds their own length.
    if (i == U16_LENGTH(c)) first = c;
  }
  // Later code points go untested, so a zero-width joiner, itself a format character, may sit
  // inside an emoji.
  switch (u_charType(first)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      break;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return false;
  const icu::UnicodeString alias(false, text.data(), length);
  characters->setText(alias);
  characters->first();
  // An earlier boundary means more than one cluster: "ab" gives 1 against length 2.
  return characters->next() == length;
}

}  // namespace lj
