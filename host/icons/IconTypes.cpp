// The parts of IconDecode.h and IconProtocol.h that the host uses itself: no decoding, so none of the
// decoders' libraries.
#include <charconv>
#include <cstring>

#include "icons/IconDecode.h"
#include "icons/IconProtocol.h"

namespace host {

namespace {

// The whole field must be a number from 1 to kMaxIconDrawnPixels: "48" passes, "48x" leaves an
// unread tail, "-5" parses but is not positive, and an empty or overflowing text gives an error.
// *side may have changed even when the answer is false.
bool parseSide(std::string_view text, int* side) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *side);
  return error == std::errc() && end == text.data() + text.size() && *side > 0 &&
         *side <= kMaxIconDrawnPixels;
}

}  // namespace

// The path goes last with no terminator, so it may hold newlines; the type must not, as
// decodeIconRequest would end it at the first one.
std::string encodeIconRequest(const IconRequest& request) {
  return request.type + "\n" + std::to_string(request.width) + "\n" + std::to_string(request.height) + "\n" +
         request.path;
}

std::optional<IconRequest> decodeIconRequest(std::string_view bytes) {
  IconRequest request;
  std::string_view fields[3];
  for (auto& field : fields) {
    const auto end = bytes.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    field = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
  }
  // After three newlines the rest is the path, which must not be empty or hold a NUL.
  if (!parseSide(fields[1], &request.width) || !parseSide(fields[2], &request.height) || bytes.empty() ||
      bytes.find('\0') != std::string_view::npos)
    return std::nullopt;
  request.type = fields[0];
  request.path = bytes;
  return request;
}

std::string iconTypeOf(std::string_view path) {
  for (const auto& kind : kIconKinds) {
    const std::string_view suffix = kind.suffix;
    // The length test comes first, or the subtraction would wrap for a path shorter than the
    // suffix. Case counts.
    if (path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix) return kind.type;
  }
  return {};
}

bool pngHeaderSize(std::string_view bytes, int* width, int* height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes reach the end of the height: signature 8, chunk length 4, chunk type 4 (at 12), width
  // 4 (at 16), height 4 (at 20).
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.substr(12, 4) != "IHDR")
    return false;
  auto be32 = [&](std::size_t at) {
    auto b = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(bytes[at + i])}; };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  };
  const std::uint32_t w = be32(16), h = be32(20);
  if (w == 0 || h == 0 || w > kMaxIconSourcePixels || h > kMaxIconSourcePixels) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace host
