// Gives the pictures that once held the host: an SVG of tens of thousands of blurred circles, which takes
// minutes to draw, and a small PNG whose data inflates to gigabytes. Both keep within the icon files' 4 MiB.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace lj::test {

// `circles` blurred circles, about 50 bytes each.
inline std::string slowSvg(int circles = 70000) {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\"><defs><filter id=\"b\">"
      "<feGaussianBlur stdDeviation=\"4\"/></filter></defs>\n";
  for (int i = 0; i < circles; ++i)
    svg += "<circle cx=\"" + std::to_string(i * 7 % 256) + "\" cy=\"" + std::to_string(i * 13 % 256) +
           "\" r=\"9\" filter=\"url(#b)\"/>\n";
  return svg + "</svg>\n";
}

// A 1024 x 1024 PNG (within the size bound) whose image data goes on, past its rows, for about `gib`
// gibibytes of zeros once inflated: the same compressed run of 16 MiB of zeros over and over.
inline std::string inflatingPng(double gib = 3.5) {
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc);
  };
  z_stream z{};
  deflateInit(&z, 9);
  const std::string zeros(16u << 20, '\0');
  std::string run(deflateBound(&z, zeros.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(run.data());
  z.avail_out = static_cast<uInt>(run.size());
  // A full flush ends the run on a byte with nothing it refers back to, so that copies of it follow each
  // other.
  deflate(&z, Z_FULL_FLUSH);
  run.resize(run.size() - z.avail_out);
  std::string end(64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(end.data());
  z.avail_out = static_cast<uInt>(end.size());
  deflate(&z, Z_FINISH);
  end.resize(end.size() - z.avail_out);
  deflateEnd(&z);

  const std::string header = run.substr(0, 2);
  const std::string body = run.substr(2);
  std::string data = header;
  for (double inflated = 0; inflated < gib * (1u << 30); inflated += zeros.size()) data += body;
  data += end;
  const std::string ihdr = be32(1024) + be32(1024) + std::string{8, 6, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", data) + chunk("IEND", "");
}

}  // namespace lj::test
