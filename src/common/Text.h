// UTF-16 text helpers: full, locale-independent Unicode case mapping, and UTF-8 at the edges.
#pragma once

#include <string>
#include <string_view>

namespace lj {

// Full upper-case mapping (one character may become several: the sharp s becomes "SS").
std::u16string toUpper(std::u16string_view text);
// Full lower-case mapping.
std::u16string toLower(std::u16string_view text);

std::string toUtf8(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string fromUtf8(std::string_view text);

}  // namespace lj
