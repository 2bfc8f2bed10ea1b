// Decoding an XPM picture, the older desktops' icon format, through gdk-pixbuf (opened when the first XPM
// is decoded). The icon decoder calls it for files of that type.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

struct DecodedPicture {
  int width{0};
  int height{0};
  std::vector<std::uint8_t> rgba;  // rows top to bottom, four bytes a pixel, not premultiplied
};

// The picture in `bytes`, or nullopt when it is not an XPM that decodes, is wider or taller than
// `maxSide` pixels, or gdk-pixbuf cannot be opened.
std::optional<DecodedPicture> decodeXpm(std::string_view bytes, int maxSide);

}  // namespace host
