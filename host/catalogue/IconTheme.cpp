/*
 * Keeps an in-memory index of icon files, filled by listing folders and then read without touching
 * the disk. A build empties the old index, walks the hicolor folders through indexFolder and then
 * lists the pixmaps folders. A themed picture is stored as a candidate that names its folder by
 * position in pictureFolders_, so the two containers must be emptied and filled together. A lookup
 * ranks the candidates of one name by size and falls back to the pixmaps when the theme has none.
 */
#include "catalogue/IconTheme.h"

#include <cstdlib>

#include "catalogue/CatalogueFs.h"
#include "catalogue/FolderWatch.h"

namespace host {

namespace {

bool endsWith(const std::string& s, const char* suffix) {
  std::string tail(suffix);
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The pixels of a theme size folder: "48x48", "48x48@2" (doubled), "scalable"; -1 for any other folder.
int folderPixels(const std::string& name) {
  // Zero is free to mean scalable because a numbered folder needs a side above zero.
  if (name == "scalable") return 0;
  char* end = nullptr;
  long side = std::strtol(name.c_str(), &end, 10);
  // The limits here and on the scale keep the product within an int: at most 4096 * 8 = 32768.
  // "48x48@2" gives 96, while "48x32" and "48x48@" give -1.
  if (side <= 0 || side > 4096 || *end != 'x') return -1;
  long other = std::strtol(end + 1, &end, 10);
  if (other != side) return -1;
  long scale = 1;
  if (*end == '@') scale = std::strtol(end + 1, &end, 10);
  if (*end != '\0' || scale <= 0 || scale > 8) return -1;
  return static_cast<int>(side * scale);
}

// The icon name of a file, or empty when it is not a picture the catalogue draws.
std::string iconName(const std::string& file) {
  if (endsWith(file, ".png") || endsWith(file, ".svg")) return file.substr(0, file.size() - 4);
  if (endsWith(file, ".svgz")) return file.substr(0, file.size() - 5);
  return {};
}

}  // namespace

void IconTheme::build(const std::vector<std::string>& dataDirs, const std::string& home, FolderWatch* watch) {
  themed_.clear();
  pictureFolders_.clear();
  pixmaps_.clear();
  folders_.clear();
  std::vector<std::string> themes;
  if (!home.empty()) themes.push_back(home + "/.icons/hicolor");
  for (const auto& dir : dataDirs) themes.push_back(dir + "/icons/hicolor");
  for (const auto& theme : themes) {
    folders_.push_back(theme);
    // The watch is asked for before the listing, so that a change made while the folder is being
    // listed comes after that request.
    if (watch) watch->watch(theme);
    for (const auto& sizeFolder : CatalogueFs::list(theme)) {
      int pixels = sizeFolder.folder ? folderPixels(sizeFolder.name) : -1;
      if (pixels >= 0) indexFolder(theme + "/" + sizeFolder.name, pixels, true, watch);
    }
  }
  std::vector<std::string> pixmapFolders;
  for (const auto& dir : dataDirs) pixmapFolders.push_back(dir + "/pixmaps");
  pixmapFolders.push_back("/usr/share/pixmaps");
  for (const auto& folder : pixmapFolders) {
    folders_.push_back(folder);
    if (watch) watch->watch(folder);
    for (const auto& child : CatalogueFs::list(folder)) {
      std::string name = child.folder ? std::string() : iconName(child.name);
      // emplace keeps the first file of a name, so an earlier folder wins and a folder listed
      // twice changes nothing.
      if (!name.empty()) pixmaps_.emplace(name, folder + "/" + child.name);
    }
  }
}

void IconTheme::indexFolder(const std::string& folder, int pixels, bool scanContexts, FolderWatch* watch) {
  folders_.push_back(folder);
  if (watch) watch->watch(folder);
  // Taken before the push, so it is this folder's own index; the context folders added by the
  // recursion get later ones.
  const int order = static_cast<int>(pictureFolders_.size());
  pictureFolders_.push_back(folder);
  for (auto& child : CatalogueFs::list(folder)) {
    if (child.folder) {
      // The context folders (apps, devices, ...) of a size folder hold the pictures.
      if (scanContexts) indexFolder(folder + "/" + child.name, pixels, false, watch);
      continue;
    }
    std::string name = iconName(child.name);
    if (name.empty()) continue;
    // A scalable folder holds SVG; a fixed-size folder holds PNG.
    if ((pixels == 0) != (endsWith(child.name, ".svg") || endsWith(child.name, ".svgz"))) continue;
    themed_[std::move(name)].push_back({std::move(child.name), pixels, order});
  }
}

std::string IconTheme::find(const std::string& icon, int pixels) const {
  // A zero byte would cut the path short once it is passed on as a C string.
  if (icon.empty() || icon.find('\0') != std::string::npos) return {};
  if (icon.front() == '/')
    return endsWith(icon, ".png") || endsWith(icon, ".svg") || endsWith(icon, ".svgz") ? icon : std::string();
  if (icon.find('/') != std::string::npos) return {};
  std::string name = icon;
  // No .xpm file is indexed, yet "foo.xpm" still finds a foo.png or foo.svg.
  if (endsWith(name, ".png") || endsWith(name, ".svg") || endsWith(name, ".xpm"))
    name.resize(name.size() - 4);

  if (auto found = themed_.find(name); found != themed_.end()) {
    const Candidate* best = nullptr;
    // A lower rank is better. For 48 pixels, "24x24@2" ranks 0 just like "48x48", a scalable file
    // 1, 64 ranks 2 and 32 ranks 3.
    auto rank = [pixels](const Candidate& c) {
      if (c.pixels == pixels) return 0;
      if (c.pixels == 0) return 1;
      return c.pixels > pixels ? 2 : 3;
    };
    for (const auto& c : found->second) {
      if (!best || rank(c) < rank(*best)) {
        best = &c;
        continue;
      }
      if (rank(c) > rank(*best)) continue;
      // Within a rank: the closer size, then the earlier folder.
      int closer = rank(c) == 2 ? best->pixels - c.pixels : rank(c) == 3 ? c.pixels - best->pixels : 0;
      // With 48 wanted and 128 held, 64 gives 128 - 64 = 64 and replaces it; with 16 held, 32
      // gives 16 and does too.
      if (closer > 0 || (closer == 0 && c.order < best->order)) best = &c;
    }
    if (best) return pictureFolders_[static_cast<std::size_t>(best->order)] + "/" + best->file;
  }
  if (auto found = pixmaps_.find(name); found != pixmaps_.end()) return found->second;
  return {};
}

}  // namespace host
