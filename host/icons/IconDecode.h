// Icon pictures decoded from their bytes into pixels of the size they are drawn at, one function for each
// kind of file. It runs in the icon service (`letterjump-icons`), under that process's limits, never in the
// host: a picture's bytes come from files anyone may have put in a theme.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Straight (not premultiplied) RGBA, row by row.
using IconPixels = std::vector<std::uint8_t>;

// Raster pictures larger than this on a side are refused: an icon needs no more, and a small compressed file
// can claim gigabytes of pixels.
constexpr int kMaxIconSourcePixels = 1024;
// Icon files larger than this are not read.
constexpr std::size_t kMaxIconFileBytes = 4u << 20;
// Icons are never drawn larger than this on a side.
constexpr int kMaxIconDrawnPixels = 1024;

// The kinds of picture the decoders take, by the ending of a file's name; each has its decoder in
// IconDecode.cpp. (The host needs only this table, and links none of the decoders' libraries.)
struct IconKind {
  const char* type;
  const char* suffix;
};
inline constexpr IconKind kIconKinds[] = {
    {"png", ".png"}, {"svg", ".svg"}, {"svgz", ".svgz"}, {"xpm", ".xpm"}};

// The kind of picture a file holds, by its name ("png", "svg", "svgz", "xpm"); empty for a file no decoder
// takes.
std::string iconTypeOf(std::string_view path);

// The size a PNG's header claims, when the bytes start with a PNG header within kMaxIconSourcePixels.
bool pngHeaderSize(std::string_view bytes, int* width, int* height);

// The picture of that type in `bytes`, fitted into width x height with its proportions kept and centred;
// empty when it cannot be decoded, or the type or size is not one the decoders take.
IconPixels decodeIcon(std::string_view type, std::string_view bytes, int width, int height);

}  // namespace host
