// Conversion between the toolkit's UTF-16 strings and UTF-8 at the platform's edges (logs, files, dumps).
// Ill-formed input (a lone surrogate, a bad UTF-8 sequence) becomes U+FFFD instead of being dropped.
#pragma once

#include <string>
#include <string_view>

namespace ljp {

class TextCoding {
 public:
  static std::string utf8FromUtf16(std::u16string_view text);
  static std::u16string utf16FromUtf8(std::string_view text);
};

}  // namespace ljp
