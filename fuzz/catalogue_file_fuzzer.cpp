// The catalogue file reader on any bytes: it must give each identifier once, never open an icon outside the
// catalogue's folder, and give icons no larger than asked for.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "apps/CatalogueFile.h"
#include "render/Png.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void broken(const char* promise) {
  std::fprintf(stderr, "catalogue fuzzer: %s\n", promise);
  std::abort();
}

// A catalogue folder with real icons beside the file, so that the icon paths the fuzzer finds reach the
// decoder too.
const std::string& folder() {
  static const std::string path = [] {
    char pattern[] = "/tmp/lj-catalogue-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    host::Png::install();
    std::error_code ec;
    fs::copy(fs::path(LJ_FIXTURES_DIR) / "catalogue" / "icons", fs::path(pattern) / "icons", ec);
    return std::string(pattern);
  }();
  static const bool cleanedAtExit = std::atexit([] {
                                      std::error_code ec;
                                      fs::remove_all(folder(), ec);
                                    }) == 0;
  (void)cleanedAtExit;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto items = host::CatalogueFile::parse(bytes);
  std::set<std::u16string> seen;
  for (const auto& item : items) {
    if (!seen.insert(item.entry.identifier).second) broken("an identifier given twice");
    const std::string file = host::CatalogueFile::resolveIconPath(folder(), item.icon);
    if (file.empty()) continue;
    const fs::path relative = fs::path(file).lexically_relative(folder());
    if (relative.empty() || *relative.begin() == "..") broken("an icon path outside the catalogue's folder");
  }

  // The same bytes as a file, read the way the host reads it.
  const std::string path = folder() + "/catalogue.plist";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  host::CatalogueFile catalogue(path);
  const auto entries = catalogue.applications();
  if (entries.size() != items.size()) broken("the file and its bytes read differently");
  for (const auto& entry : entries) {
    const int side = 29;
    if (auto image = catalogue.icon(side, entry.identifier))
      if (std::max(image->size().width, image->size().height) > side + 1e-6)
        broken("an icon larger than asked for");
  }
  return 0;
}
