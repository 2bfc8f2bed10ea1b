/*
 * Lists the applications that the desktop entries in the XDG data folders describe, and finds a
 * PNG for each one's icon. applications() scans the folders and fills dirs_ and iconNames_; icon()
 * looks the identifier up there, and runs the scan itself when dirs_ is still empty. The order of
 * the folders is their precedence throughout: the first one to hold an identifier, or an icon of
 * the chosen size, wins.
 */
#include "catalogue/CatalogueXdg.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/Utf.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> splitPaths(const std::string& list) {
  std::vector<std::string> parts;
  std::stringstream in(list);
  std::string part;
  while (std::getline(in, part, ':'))
    if (!part.empty() && fs::path(part).is_absolute()) parts.push_back(part);
  return parts;
}

bool isRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool boolKey(GKeyFile* file, const char* key) {
  GError* error = nullptr;
  gboolean value = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
  // A missing key is reported as an error too, so an entry without NoDisplay or Hidden reads as
  // false for both.
  if (error) {
    g_error_free(error);
    return false;
  }
  return value;
}

std::string stringKey(GKeyFile* file, const char* key, bool localised) {
  // The localised form falls back to the plain key when there is no translation; a missing key
  // gives an empty string.
  gchar* value = localised
                     ? g_key_file_get_locale_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr, nullptr)
                     : g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
  std::string result = value ? value : "";
  g_free(value);
  return result;
}

// The sizes of the hicolor theme's fixed-size folders, as "<n>x<n>".
std::vector<int> themeSizes(const fs::path& hicolor) {
  std::vector<int> sizes;
  std::error_code ec;
  // The error code keeps a missing or unreadable folder from throwing; the list then just ends
  // early.
  for (fs::directory_iterator it(hicolor, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    auto x = name.find('x');
    if (x == std::string::npos || x == 0) continue;
    // atoi stops at the 'x', and building the name again from the number turns away "64x32",
    // "048x048" and "48x48@2".
    int n = std::atoi(name.c_str());
    if (n > 0 && name == std::to_string(n) + "x" + std::to_string(n)) sizes.push_back(n);
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

}  // namespace

std::vector<std::string> CatalogueXdg::dataDirs() {
  std::vector<std::string> dirs;
  const char* home = std::getenv("XDG_DATA_HOME");
  // HOME is asked only when XDG_DATA_HOME is unset or not absolute.
  if (home && fs::path(home).is_absolute()) {
    dirs.push_back(home);
  } else if (const char* user = std::getenv("HOME"); user && *user) {
    dirs.push_back((fs::path(user) / ".local/share").string());
  }
  const char* system = std::getenv("XDG_DATA_DIRS");
  auto rest = splitPaths(system && *system ? system : "/usr/local/share:/usr/share");
  dirs.insert(dirs.end(), rest.begin(), rest.end());
  return dirs;
}

std::vector<CatalogueXdg::Item> CatalogueXdg::scan(const std::vector<std::string>& dataDirs) {
  std::set<std::string> seen;
  std::vector<std::pair<std::string, Item>> found;
  for (const auto& dir : dataDirs) {
    fs::path applications = fs::path(dir) / "applications";
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(applications, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".desktop" && isRegularFile(it->path())) files.push_back(it->path());
    }
    // A directory is read in no fixed order. Sorting settles which file wins when two in one
    // folder give the same id, as "a/b.desktop" and "a-b.desktop" both give "a-b".
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      // The desktop file id: the path below applications/ with '/' turned into '-'.
      std::string id = file.lexically_relative(applications).replace_extension().string();
      std::replace(id.begin(), id.end(), '/', '-');
      // The id is taken before the file is read, so an entry marked Hidden in an earlier folder
      // also hides the one of that id in later folders.
      if (!seen.insert(id).second) continue;

      GKeyFile* keys = g_key_file_new();
      bool loaded = g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr);
      if (loaded && stringKey(keys, "Type", false) == "Application" && !boolKey(keys, "NoDisplay") &&
          !boolKey(keys, "Hidden")) {
        std::string name = stringKey(keys, "Name", true);
        if (!name.empty())
          found.push_back(
              {id, Item{{ljp::utf16FromUtf8(id), ljp::utf16FromUtf8(name)}, stringKey(keys, "Icon", false)}});
      }
      g_key_file_free(keys);
    }
  }
  // By id over all folders. No id comes twice, so the order is the same on each scan of the same
  // files.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Item> items;
  for (auto& [id, item] : found) items.push_back(std::move(item));
  return items;
}

// An absolute path is used as it is or not at all. A plain name is looked up in the hicolor theme
// of all folders first, and in the pixmaps folders only when no theme has it. Empty when nothing
// fits.
std::string CatalogueXdg::findIcon(const std::vector<std::string>& dataDirs, const std::string& icon,
                                   int pixels) {
  if (icon.empty()) return {};
  fs::path asPath(icon);
  if (asPath.is_absolute())
    return asPath.extension() == ".png" && isRegularFile(asPath) ? icon : std::string();
  if (icon.find('/') != std::string::npos) return {};
  // Old entries name the file of a theme icon; the theme looks it up by name.
  std::string name = asPath.extension() == ".png" ? asPath.stem().string() : icon;

  std::string best;
  int bestSize = 0;
  // The best size is carried from folder to folder, and an equal size does not replace it, so the
  // earlier folder keeps it. For 96 pixels and sizes 48, 64, 128 and 256, the choice moves from 48
  // to 64 to 128 and stays there.
  for (const auto& dir : dataDirs) {
    fs::path hicolor = fs::path(dir) / "icons" / "hicolor";
    for (int size : themeSizes(hicolor)) {
      fs::path file =
          hicolor / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / (name + ".png");
      if (!isRegularFile(file)) continue;
      // The smallest size that is at least as large as wanted, else the largest there is.
      bool better = best.empty() || (bestSize < pixels ? size > bestSize : size >= pixels && size < bestSize);
      if (better) {
        best = file.string();
        bestSize = size;
      }
    }
  }
  if (!best.empty()) return best;
  for (const auto& dir : dataDirs) {
    fs::path file = fs::path(dir) / "pixmaps" / (name + ".png");
    if (isRegularFile(file)) return file.string();
  }
  // Tried by itself as well, for when XDG_DATA_DIRS does not name /usr/share.
  if (isRegularFile(fs::path("/usr/share/pixmaps") / (name + ".png")))
    return (fs::path("/usr/share/pixmaps") / (name + ".png")).string();
  return {};
}

std::vector<ljp::CatalogueEntry> CatalogueXdg::applications() {
  dirs_ = dataDirs();
  auto items = scan(dirs_);
  // Filled anew on each call, so applications that are gone lose their icon names as well.
  iconNames_.clear();
  std::vector<ljp::CatalogueEntry> entries;
  for (auto& item : items) {
    // Before the entry is moved from below, since the identifier is the key.
    iconNames_[item.entry.identifier] = item.icon;
    entries.push_back(std::move(item.entry));
  }
  return entries;
}

std::shared_ptr<const ljp::Image> CatalogueXdg::icon(int size, const std::u16string& identifier) {
  if (dirs_.empty()) applications();
  auto found = iconNames_.find(identifier);
  if (found == iconNames_.end()) return nullptr;
  // Looks for two pixels to a point: a size of 48 asks for 96. The search runs on each call, so a
  // file added to the theme is found without a new scan.
  std::string file = findIcon(dirs_, found->second, size * 2);
  return file.empty() ? nullptr : icons_.icon(file, size);
}
