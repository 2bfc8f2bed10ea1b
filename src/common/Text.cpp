#include "common/Text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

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

}  // namespace lj
