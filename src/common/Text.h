// UTF-16 text helpers: full, locale-independent Unicode case mapping.
#pragma once

#include <string>
#include <string_view>

namespace lj {

// Full upper-case mapping (one character may become several: the sharp s becomes "SS").
std::u16string toUpper(std::u16string_view text);
// Full lower-case mapping.
std::u16string toLower(std::u16string_view text);

}  // namespace lj
