// Feeds arbitrary bytes to the icon service's decoders, as a picture file of any kind they take: each must
// decode or refuse them without a fault, and what it decodes has exactly the pixels of the size asked for.
// The first byte picks the kind, the second the size; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "icons/IconDecode.h"

// What the system's XML parser and font cache keep for the process is not a leak of the decoders.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libxml2.so\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto& kind = host::kIconKinds[data[0] % std::size(host::kIconKinds)];
  // Sides from 1 to 128 pixels, wide, tall and square.
  const int width = 1 + data[1] % 128;
  const int height = data[1] & 0x80 ? width : 1 + (data[1] * 7) % 128;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const host::IconPixels pixels = host::decodeIcon(kind.type, bytes, width, height);
  if (!pixels.empty() &&
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    std::abort();
  return 0;
}
