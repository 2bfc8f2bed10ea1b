// UTF-8 and UTF-16 at the host's edges (options, script lines, files, JSON). Malformed input is mended with
// U+FFFD instead of failing, since names and identifiers come from outside.
#pragma once

#include <string>
#include <string_view>

std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);
