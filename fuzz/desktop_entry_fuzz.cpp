// Feeds arbitrary bytes to the desktop-entry reader: it must accept or refuse them without a fault, and what
// it accepts keeps within the name bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "apps/Catalogue.h"
#include "apps/DesktopEntry.h"
#include "platform/base/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool configured = [] {
    // Localised names and desktop filters take part in the reading.
    setenv("LANGUAGE", "de:fr", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME:KDE", 1);
    return true;
  }();
  (void)configured;
  auto entry = host::DesktopEntry::parse(std::string(reinterpret_cast<const char*>(data), size));
  if (entry) {
    std::u16string name = ljp::utf16FromUtf8(entry->name);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (name[i] < 0xDC00 || name[i] > 0xDFFF || i == 0 || name[i - 1] < 0xD800 || name[i - 1] > 0xDBFF)
        ++characters;
    if (characters > host::Catalogue::kMaxNameLength) std::abort();
  }
  return 0;
}
