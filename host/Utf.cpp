/*
 * Converts text between UTF-8 and UTF-16 through GLib, mending malformed input before conversion,
 * since GLib's converters return null for the whole text on a bad sequence. Each result is copied
 * into a standard string and GLib's buffers are freed here.
 */
#include "Utf.h"

#include <glib.h>

std::u16string utf16FromUtf8(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  glong length = 0;
  gunichar2* converted = g_utf8_to_utf16(valid, -1, nullptr, &length, nullptr);
  std::u16string result;
  if (converted)
    result.assign(reinterpret_cast<const char16_t*>(converted), static_cast<std::size_t>(length));
  g_free(converted);
  g_free(valid);
  return result;
}

std::string utf8FromUtf16(std::u16string_view text) {
  // Lone surrogates have no UTF-8 form; they become U+FFFD so that the rest of the text survives.
  std::u16string mended;
  mended.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    // A proper pair is copied whole and `++i` steps past its second half, so D83D DE00 stays as it
    // is, while D800 followed by "b" becomes U+FFFD and "b".
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      mended.push_back(c);
      mended.push_back(text[++i]);
    } else if (high || low) {
      mended.push_back(u'\uFFFD');
    } else {
      mended.push_back(c);
    }
  }
  glong length = 0;
  gchar* converted = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(mended.data()),
                                     static_cast<glong>(mended.size()), nullptr, &length, nullptr);
  std::string result;
  if (converted) result.assign(converted, static_cast<std::size_t>(length));
  g_free(converted);
  return result;
}
