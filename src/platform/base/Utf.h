// Conversion between the system's UTF-16 strings and UTF-8 at the edges (files, logs, JSON, drawing,
// options). Ill-formed input is mended rather than refused: every maximal ill-formed subpart of UTF-8, and
// every lone surrogate of UTF-16, becomes one U+FFFD, as ICU, GLib and the web's encoders do.
#pragma once

#include <string>
#include <string_view>

namespace ljp {

std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);
// Appends the UTF-8 form of one Unicode scalar value (at most U+10FFFF, not a surrogate).
void appendUtf8(std::string& out, char32_t c);

}  // namespace ljp
