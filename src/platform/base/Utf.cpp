#include "platform/base/Utf.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

namespace ljp {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// ICU counts in int32_t. Longer text is converted in pieces that end on a character boundary, so that no
// well-formed sequence is split and mended by mistake.
constexpr std::size_t kPieceLimit = std::numeric_limits<int32_t>::max() / 4;

std::size_t utf8PieceLength(std::string_view text) {
  if (text.size() <= kPieceLimit) return text.size();
  std::size_t end = kPieceLimit;
  // Back off over at most three continuation bytes to the start of the sequence they belong to.
  for (int i = 0; i < 3 && U8_IS_TRAIL(static_cast<uint8_t>(text[end])); ++i) --end;
  return end;
}

std::size_t utf16PieceLength(std::u16string_view text) {
  if (text.size() <= kPieceLimit) return text.size();
  return U16_IS_LEAD(text[kPieceLimit - 1]) ? kPieceLimit - 1 : kPieceLimit;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  while (!text.empty()) {
    const std::size_t piece = utf8PieceLength(text);
    // Every byte yields at most one UTF-16 unit, mended or not.
    const std::size_t start = out.size();
    out.resize(start + piece);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data() + start, static_cast<int32_t>(piece), &length, text.data(),
                         static_cast<int32_t>(piece), kReplacement, nullptr, &status);
    out.resize(U_SUCCESS(status) ? start + static_cast<std::size_t>(length) : start);
    text.remove_prefix(piece);
  }
  return out;
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t piece = utf16PieceLength(text);
    // A unit takes at most three bytes: a pair takes four for its two units, a lone surrogate three.
    const std::size_t start = out.size();
    out.resize(start + 3 * piece);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data() + start, static_cast<int32_t>(3 * piece), &length, text.data(),
                       static_cast<int32_t>(piece), kReplacement, nullptr, &status);
    out.resize(U_SUCCESS(status) ? start + static_cast<std::size_t>(length) : start);
    text.remove_prefix(piece);
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  std::uint8_t bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

}  // namespace ljp
