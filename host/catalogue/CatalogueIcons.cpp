#include "catalogue/CatalogueIcons.h"

#include <sys/stat.h>

#include <algorithm>

#include "render/Png.h"

std::shared_ptr<const ljp::Image> CatalogueIcons::icon(const std::string& path, int size) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    entries_.erase(path);
    return nullptr;
  }
  Stamp stamp{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
              static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
              static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size)};

  auto it = entries_.find(path);
  if (it == entries_.end() || !(it->second.stamp == stamp)) {
    Entry entry;
    entry.stamp = stamp;
    entry.decoded = Png::decodeFile(path);
    ++decodeCount_;
    it = entries_.insert_or_assign(path, std::move(entry)).first;
  }
  Entry& entry = it->second;
  if (!entry.decoded) return nullptr;
  if (size <= 0) return entry.decoded;

  auto& sized = entry.bySize[size];
  if (!sized) {
    // The catalogue answers with an icon of the size asked for: the same pixels, at the scale that makes the
    // longer side `size` points.
    const auto& d = *entry.decoded;
    double scale = static_cast<double>(std::max(d.pixelWidth(), d.pixelHeight())) / size;
    sized = std::make_shared<ljp::Image>(d.pixelWidth(), d.pixelHeight(), d.rgba(), scale);
  }
  return sized;
}
