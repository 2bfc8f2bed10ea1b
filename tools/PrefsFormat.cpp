/*
 * Renders property-list values as readable text. The formatter tries the value's possible types in
 * turn, passes reals and dates to their own helpers, and calls itself for the items of arrays and
 * dictionaries. Strings are converted from UTF-16 to UTF-8 first, so escaping works on UTF-8
 * bytes. No state is kept between calls.
 */
#include "PrefsFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/base/Utf.h"

namespace prefs {

namespace {

using ljp::PlistDictionary;
using ljp::PlistValue;

std::string utf8(const std::u16string& text) {
  return ljp::utf8FromUtf16(text);
}

}  // namespace

// Backslashes are doubled in both modes, so a literal \n in the text (written \\n) stays distinct
// from a newline (written \n). Quotes are escaped only when they also delimit the result.
std::string escaped(const std::string& text, bool quoted) {
  std::string out = quoted ? "\"" : "";
  auto hex = [&out](unsigned code) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "\\x%02x", code);
    out += digits;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += quoted ? "\\\"" : "\"";
        break;
      default:
        // The other C0 controls, DEL, and the C1 controls (U+0080 to U+009F, two bytes in UTF-8): a terminal
        // would act on them.
        if (byte < 0x20 || byte == 0x7f) {
          hex(byte);
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
          // The increment consumes the second byte, so the pair becomes one escape: c2 85 gives
          // \x85. Other multi-byte characters pass through unchanged.
          hex(static_cast<unsigned char>(text[++i]));
        } else {
          out += text[i];
        }
    }
  }
  return quoted ? out + "\"" : out;
}

std::string escapedPlain(const std::string& text) {
  return escaped(text, false);
}

std::string formatReal(double v) {
  // These return early because neither "nan" nor "inf" holds a point or an e, and would gain ".0"
  // below.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char text[64];
  // Gives the shortest digits that read back as the same double, without a terminating null, hence
  // the end pointer below. 3.0 comes out as "3" and then gains ".0".
  const auto result = std::to_chars(text, text + sizeof text, v);
  std::string out(text, result.ptr);
  // Keeps a whole real apart from an integer.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

std::string formatDate(double secondsSince2001) {
  constexpr double kEpochDifference = 978307200.0;  // 2001-01-01 less 1970-01-01, in seconds
  // Floor, since the cast below truncates towards zero: half a second before 1970 is -0.5, which
  // must become -1 (23:59:59), not 0.
  const double unixSeconds = std::floor(secondsSince2001 + kEpochDifference);
  // Checked before the cast, because converting NaN or an out-of-range double to an integer is
  // undefined.
  if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 1e15)
    return "date(" + formatReal(secondsSince2001) + ")";
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  if (!::gmtime_r(&seconds, &parts)) return "date(" + formatReal(secondsSince2001) + ")";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string format(const PlistValue& value, bool nested) {
  if (const auto* v = value.as<bool>()) return *v ? "true" : "false";
  if (const auto* v = value.as<ljp::PlistInteger>()) {
    return v->isUnsigned ? std::to_string(v->unsignedValue()) : std::to_string(v->value);
  }
  if (const auto* v = value.as<double>()) return formatReal(*v);
  // A top-level string is returned bare and unescaped; inside a container it is quoted, so a comma
  // or bracket in it cannot pass for structure.
  if (const auto* v = value.as<std::u16string>()) return nested ? escaped(utf8(*v), true) : utf8(*v);
  if (const auto* v = value.as<ljp::PlistData>()) {
    std::string out = "<";
    char hex[4];
    for (std::uint8_t byte : *v) {
      std::snprintf(hex, sizeof hex, "%02x", byte);
      out += hex;
    }
    return out + ">";
  }
  if (const auto* v = value.as<ljp::PlistDate>()) return formatDate(v->secondsSince2001);
  if (const auto* v = value.as<ljp::PlistUid>()) return "uid(" + std::to_string(v->value) + ")";
  if (const auto* v = value.as<ljp::PlistArray>()) {
    std::string out = "[";
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (i > 0) out += ", ";
      // An empty item pointer prints as null rather than being dereferenced.
      out += (*v)[i] ? format(*(*v)[i], true) : "null";
    }
    return out + "]";
  }
  if (const auto* v = value.as<PlistDictionary>()) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, item] : v->entries()) {
      if (!first) out += ", ";
      first = false;
      out += escaped(utf8(key), true) + ": " + (item ? format(*item, true) : "null");
    }
    return out + "}";
  }
  return "?";
}

}  // namespace prefs
