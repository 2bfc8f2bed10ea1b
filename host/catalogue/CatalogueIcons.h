// Decoded PNG icons of a catalogue, kept between activations and decoded again only when their file changes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Image.h"

class CatalogueIcons {
 public:
  // The PNG at `path` as an icon `size` points on its longer side, or nullptr when the file cannot be read
  // as a PNG.
  std::shared_ptr<const ljp::Image> icon(const std::string& path, int size);
  std::size_t decodeCount() const { return decodeCount_; }  // decodes so far, for tests

 private:
  // What identifies one version of a file. A rewrite in place can keep the modification time when it falls in
  // the same clock tick, so the change time, size and inode count too.
  struct Stamp {
    std::int64_t mtimeNs{0};
    std::int64_t ctimeNs{0};
    std::uint64_t inode{0};
    std::int64_t size{0};
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const ljp::Image> decoded;  // nullptr: not a readable PNG
    std::map<int, std::shared_ptr<const ljp::Image>> bySize;
  };

  std::map<std::string, Entry> entries_;
  std::size_t decodeCount_{0};
};
