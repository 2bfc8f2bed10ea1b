// UTF-16 text helpers: full, locale-independent Unicode case mapping, and what counts as one letter.
#pragma once

#include <string>
#include <string_view>

namespace lj {

// Full upper-case mapping (one character may become several: the sharp s becomes "SS").
std::u16string toUpper(std::u16string_view text);
// Full lower-case mapping.
std::u16string toLower(std::u16string_view text);
// Whether the text is one user-perceived character (one grapheme cluster: a letter with its accents, an
// emoji with its modifiers), well-formed, that can stand as a letter: no space, control or format character,
// no unassigned or private-use code point.
bool isOneLetter(std::u16string_view text);

}  // namespace lj
