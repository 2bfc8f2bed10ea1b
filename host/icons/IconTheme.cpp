/*
 * Turns an icon's name, size and scale into the path of a picture file. build() lists the base
 * folders and themes once and fills the tables; find() then answers from those tables alone,
 * without touching the disk, so pictures added later are found only after another build().
 * addTheme() follows a theme and its parents in order of preference, and indexFolder() gives each
 * folder an ascending index in that same order. find() depends on that order: a lower index means
 * a nearer theme, or an earlier folder within one theme.
 */
#include "icons/IconTheme.h"

#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>

#include "base/CatalogueFs.h"
#include "base/FolderWatch.h"
#include "icons/XSettings.h"

namespace host {

namespace {

// The picture types a theme may hold, in the order a folder's files are preferred.
constexpr const char* kExtensions[] = {".png", ".svg", ".svgz", ".xpm"};
// Must equal the number of entries in kExtensions: extensionOf() loops up to it, and build()
// multiplies by it to keep folder and extension apart in one number.
constexpr int kExtensionCount = 4;
// An index.theme larger than this is not a theme's.
constexpr std::size_t kMaxIndexBytes = 1u << 20;

bool endsWith(const std::string& s, const char* suffix) {
  std::string tail(suffix);
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The extension's place in kExtensions, or -1 for a file that is no picture of a theme.
int extensionOf(const std::string& file) {
  // The name must be longer than the extension, so a file called just ".png" is no picture and
  // never yields an empty icon name.
  for (int i = 0; i < kExtensionCount; ++i)
    if (endsWith(file, kExtensions[i]) && file.size() > std::char_traits<char>::length(kExtensions[i]))
      return i;
  return -1;
}

// Needs an extension that extensionOf() found for this same file; -1 would index outside
// kExtensions.
std::string withoutExtension(const std::string& file, int extension) {
  return file.substr(0, file.size() - std::char_traits<char>::length(kExtensions[extension]));
}

// A theme's name is a folder's name under each base folder, so it must not reach outside them.
bool isThemeName(const std::string& name) {
  // Refusing a leading dot rules out "." and ".." along with hidden folders.
  return !name.empty() && name.size() <= 255 && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// A subfolder named in index.theme lies inside its theme's folder.
bool isSubfolder(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  // The bound is <= so that a trailing slash is caught: for "apps/" start reaches 5, the length,
  // the last part comes out empty and the name is refused.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// The size folders of a hicolor that has no index.theme, as older setups have them: "48x48", "48x48@2",
// "scalable"; the pixels per side and the scale, or false for any other folder.
bool sizeFolder(const std::string& name, int* size, int* scale) {
  // Size 0 marks the scalable folder for addTheme(), which then sets its range; a numbered folder
  // cannot give 0, since its side must be positive.
  if (name == "scalable") {
    *size = 0;
    *scale = 1;
    return true;
  }
  // "48x48@2" is read as 48, 'x', 48, '@', 2 and gives size 48 and scale 2; "48x48" keeps scale 1.
  // "48x32" fails because the sides differ, and "48x48old" because something is left over at the
  // end.
  char* end = nullptr;
  long side = std::strtol(name.c_str(), &end, 10);
  if (side <= 0 || side > 4096 || *end != 'x') return false;
  long other = std::strtol(end + 1, &end, 10);
  if (other != side) return false;
  long factor = 1;
  if (*end == '@') factor = std::strtol(end + 1, &end, 10);
  if (*end != '\0' || factor <= 0 || factor > 8) return false;
  *size = static_cast<int>(side);
  *scale = static_cast<int>(factor);
  return true;
}

// Frees the key file on every way out of addTheme(), including when an index.theme is rejected and
// the next base is tried.
struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

int integerKey(GKeyFile* file, const char* group, const char* key, int fallback) {
  GError* error = nullptr;
  const int value = g_key_file_get_integer(file, group, key, &error);
  // The call returns 0 on failure, so only the error tells a missing or malformed key from a real
  // 0.
  if (error) {
    g_error_free(error);
    return fallback;
  }
  return value;
}

std::vector<std::string> listKey(GKeyFile* file, const char* group, const char* key) {
  std::vector<std::string> values;
  gchar** list = g_key_file_get_string_list(file, group, key, nullptr, nullptr);
  for (gchar** value = list; value && *value; ++value) {
    std::string item = *value;
    // For an item of blanks only, find_first_not_of gives npos and the whole item is erased; the
    // next line then computes npos + 1, which is 0, and erases nothing more. The empty item is
    // dropped.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) values.push_back(std::move(item));
  }
  g_strfreev(list);
  return values;
}

// The GSettings value, where the desktop's interface schema is installed; empty otherwise.
std::string gsettingsTheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // The schema and its key are looked up first because GSettings ends the program when asked for a
  // schema or key that is not installed.
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
  if (!schema) return {};
  std::string theme;
  if (g_settings_schema_has_key(schema, "icon-theme")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar* value = g_settings_get_string(settings, "icon-theme");
    theme = value ? value : "";
    g_free(value);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return theme;
}

}  // namespace

// The first usable source wins: the caller's choice, GSettings, XSettings, then the fallback. A
// desktop setting that is no valid theme name is passed over; the caller's choice is returned as
// it is, and build() checks it.
std::string IconTheme::userTheme(const std::string& chosen) {
  if (!chosen.empty()) return chosen;
  if (std::string theme = gsettingsTheme(); isThemeName(theme)) return theme;
  if (std::string theme = XSettings::string("Net/IconThemeName"); isThemeName(theme)) return theme;
  return kFallbackTheme;
}

// Replaces everything an earlier build left. The order of the bases matters: the home folder comes
// before the data folders, so its index.theme and its pictures are preferred. The parameter hides
// the method of the same name, hence this->watch.
void IconTheme::build(const std::vector<std::string>& dataDirs, const std::string& home,
                      const std::string& theme, FolderWatch* watch) {
  chain_.clear();
  themed_.clear();
  folders_.clear();
  unthemed_.clear();
  watched_.clear();
  std::vector<std::string> bases;
  if (!home.empty()) bases.push_back(home + "/.icons");
  for (const auto& dir : dataDirs)
    if (std::find(bases.begin(), bases.end(), dir + "/icons") == bases.end()) bases.push_back(dir + "/icons");
  // A theme installed later shows up in a base folder.
  for (const auto& base : bases) this->watch(base, watch);

  addTheme(isThemeName(theme) ? theme : kFallbackTheme, bases, watch);
  // The fallback goes last, after the chosen theme and all its parents. When it is itself the
  // chosen theme, addTheme() finds it in the chain and returns at once.
  addTheme(kFallbackTheme, bases, watch);

  // Unthemed pictures: in each base folder itself, then the pixmaps folders.
  std::vector<std::string> loose = bases;
  for (const auto& dir : dataDirs) loose.push_back(dir + "/pixmaps");
  // This folder may already be in the list through a data folder. Going over it twice changes no
  // result, since the second pass only produces higher orders.
  loose.push_back("/usr/share/pixmaps");
  for (std::size_t i = 0; i < loose.size(); ++i) {
    if (i >= bases.size()) this->watch(loose[i], watch);
    for (const auto& child : CatalogueFs::list(loose[i])) {
      const int extension = child.folder ? -1 : extensionOf(child.name);
      if (extension < 0) continue;
      // Folder first, then extension, in one number: an .xpm in folder 0 gets 3 and beats a .png
      // in folder 1, which gets 4. Within one folder the .png wins whichever file is listed first.
      const int order = static_cast<int>(i) * kExtensionCount + extension;
      auto [at, added] = unthemed_.try_emplace(withoutExtension(child.name, extension),
                                               Unthemed{loose[i] + "/" + child.name, order});
      if (!added && order < at->second.order) at->second = Unthemed{loose[i] + "/" + child.name, order};
    }
  }
}

// Adds one theme and then, depth first, its parents. The check against the chain ends loops of
// themes inheriting each other, and works because a name joins the chain before its parents are
// visited.
void IconTheme::addTheme(const std::string& name, const std::vector<std::string>& bases, FolderWatch* watch) {
  if (std::find(chain_.begin(), chain_.end(), name) != chain_.end()) return;
  KeyFile index;
  for (const auto& base : bases) {
    this->watch(base + "/" + name, watch);
    // The first base with a valid index.theme describes the theme for all bases; the loop still
    // goes on so that the theme's folder is watched under every base.
    if (index) continue;
    auto bytes = CatalogueFs::read(base + "/" + name + "/index.theme", kMaxIndexBytes);
    if (!bytes) continue;
    KeyFile file(g_key_file_new());
    // GKeyFile splits lists at ';' by default, while index.theme separates its lists with commas;
    // without this listKey() would return each list as one item.
    g_key_file_set_list_separator(file.get(), ',');
    if (g_key_file_load_from_data(file.get(), bytes->data(), bytes->size(), G_KEY_FILE_NONE, nullptr) &&
        g_key_file_has_group(file.get(), "Icon Theme"))
      index = std::move(file);
  }
  // The theme's place in the chain, taken before the name is pushed. find() compares these ranks
  // to tell where one theme's folders end.
  const int rank = static_cast<int>(chain_.size());
  if (!index) {
    // Not a theme, unless it is hicolor as older setups have it: its size folders named by their sizes.
    if (name != kFallbackTheme) return;
    chain_.push_back(name);
    for (const auto& base : bases) {
      // Collected and sorted for each base apart, so all folders of an earlier base come before
      // those of a later one. The key is in real pixels: "48x48@2" sorts as 96, after "64x64". The
      // stable sort keeps contexts of one size in the order they were listed.
      std::vector<std::pair<int, Folder>> found;
      for (const auto& sizeChild : CatalogueFs::list(base + "/" + name)) {
        Folder folder;
        if (!sizeChild.folder || !sizeFolder(sizeChild.name, &folder.size, &folder.scale)) continue;
        folder.theme = rank;
        if (folder.size == 0) {
          folder.type = Type::Scalable;
          folder.minSize = 1;
          folder.maxSize = 512;
        }
        const std::string sizePath = base + "/" + name + "/" + sizeChild.name;
        this->watch(sizePath, watch);
        for (const auto& context : CatalogueFs::list(sizePath)) {
          if (!context.folder) continue;
          folder.path = sizePath + "/" + context.name;
          // Fixed sizes first, smallest first, and the scalable pictures last, as hicolor's own index lists
          // them.
          found.emplace_back(folder.size == 0 ? INT_MAX : folder.size * folder.scale, folder);
        }
      }
      std::stable_sort(found.begin(), found.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto& [order, folder] : found) indexFolder(std::move(folder), watch);
    }
    return;
  }
  chain_.push_back(name);
  std::vector<std::string> subfolders = listKey(index.get(), "Icon Theme", "Directories");
  for (auto& scaled : listKey(index.get(), "Icon Theme", "ScaledDirectories")) subfolders.push_back(scaled);
  std::set<std::string> seen;
  for (const auto& sub : subfolders) {
    // A subfolder named twice, perhaps in both lists, is indexed once, and one without a group of
    // its own is skipped, as its size is unknown.
    if (!isSubfolder(sub) || !seen.insert(sub).second || !g_key_file_has_group(index.get(), sub.c_str()))
      continue;
    Folder folder;
    folder.theme = rank;
    folder.size = integerKey(index.get(), sub.c_str(), "Size", 0);
    if (folder.size <= 0) continue;
    folder.scale = std::max(1, integerKey(index.get(), sub.c_str(), "Scale", 1));
    // With only Size=48 given, the folder counts as Threshold with a threshold of 2 and so serves
    // sizes 46 to 50. An unknown Type is treated as Threshold too.
    folder.minSize = integerKey(index.get(), sub.c_str(), "MinSize", folder.size);
    folder.maxSize = integerKey(index.get(), sub.c_str(), "MaxSize", folder.size);
    folder.threshold = integerKey(index.get(), sub.c_str(), "Threshold", 2);
    gchar* type = g_key_file_get_string(index.get(), sub.c_str(), "Type", nullptr);
    const std::string typeName = type ? type : "Threshold";
    g_free(type);
    folder.type = typeName == "Fixed"      ? Type::Fixed
                  : typeName == "Scalable" ? Type::Scalable
                                           : Type::Threshold;
    // The same subfolder under each base becomes a folder of its own. The earlier base gets the
    // lower index and so wins when both hold the icon in equally fitting sizes.
    for (const auto& base : bases) {
      // A size folder that holds context folders is watched too, so that a context added to it shows.
      if (auto slash = sub.find('/'); slash != std::string::npos) {
        const std::string outer = base + "/" + name + "/" + sub.substr(0, slash);
        if (CatalogueFs::stamp(outer)) this->watch(outer, watch);
      }
      folder.path = base + "/" + name + "/" + sub;
      indexFolder(folder, watch);
    }
  }
  // Parents come after the theme's own folders, so their indexes and ranks are higher. The
  // fallback is left out here because build() adds it at the end; taken here, it could come before
  // other parents.
  for (const auto& parent : listKey(index.get(), "Icon Theme", "Inherits"))
    if (isThemeName(parent) && parent != kFallbackTheme) addTheme(parent, bases, watch);
}

void IconTheme::indexFolder(Folder folder, FolderWatch* watch) {
  auto children = CatalogueFs::list(folder.path);
  // A folder a theme names but this base does not have is watched through the theme's own folder.
  if (children.empty() && !CatalogueFs::stamp(folder.path)) return;
  this->watch(folder.path, watch);
  // Candidates refer to folders by index, which stays valid as folders_ grows. Since indexes only
  // rise, each icon's candidates are already sorted by folder and grouped by theme.
  const int at = static_cast<int>(folders_.size());
  folders_.push_back(std::move(folder));
  for (auto& child : children) {
    const int extension = child.folder ? -1 : extensionOf(child.name);
    if (extension < 0) continue;
    themed_[withoutExtension(child.name, extension)].push_back({at, extension});
  }
}

void IconTheme::watch(const std::string& folder, FolderWatch* watch) {
  // Looks back over the last 64 folders only, which bounds the cost of each call; a repeat from
  // further back is recorded and passed on again. With a null watch the folder is still recorded.
  if (std::find(watched_.end() - std::min<std::ptrdiff_t>(watched_.size(), 64), watched_.end(), folder) !=
      watched_.end())
    return;
  watched_.push_back(folder);
  if (watch) watch->watch(folder);
}

// The size is compared before scaling, and the scale must be equal: a folder of size 48 at scale 1
// does not match size 24 at scale 2, though both mean 48 pixels.
bool IconTheme::matchesSize(const Folder& folder, int size, int scale) const {
  if (folder.scale != scale) return false;
  switch (folder.type) {
    case Type::Fixed:
      return folder.size == size;
    case Type::Scalable:
      return folder.minSize <= size && size <= folder.maxSize;
    case Type::Threshold:
      return folder.size - folder.threshold <= size && size <= folder.size + folder.threshold;
  }
  return false;
}

// Measured in real pixels, so folders of another scale can be compared. A Threshold folder of 32
// with threshold 2 is 48 - 34 = 14 away from size 48 at scale 1. The result can be 0 for a folder
// matchesSize() refused because of its scale.
int IconTheme::sizeDistance(const Folder& folder, int size, int scale) const {
  const int wanted = size * scale;
  int low = folder.size, high = folder.size;
  if (folder.type == Type::Scalable) {
    low = folder.minSize;
    high = folder.maxSize;
  } else if (folder.type == Type::Threshold) {
    low = folder.size - folder.threshold;
    high = folder.size + folder.threshold;
  }
  if (folder.type == Type::Fixed) return std::abs(folder.size * folder.scale - wanted);
  if (wanted < low * folder.scale) return low * folder.scale - wanted;
  if (wanted > high * folder.scale) return wanted - high * folder.scale;
  return 0;
}

std::string IconTheme::find(const std::string& icon, int size, int scale) const {
  if (icon.empty() || icon.find('\0') != std::string::npos) return {};
  // An absolute path is judged by its ending alone; whether the file exists is left to the caller.
  if (icon.front() == '/') return extensionOf(icon) >= 0 ? icon : std::string();
  if (icon.find('/') != std::string::npos) return {};
  // A known extension is dropped, so "app.png" may be answered with app.svg. Other dots stay part
  // of the name.
  const int extension = extensionOf(icon);
  const std::string name = extension >= 0 ? withoutExtension(icon, extension) : icon;

  if (auto found = themed_.find(name); found != themed_.end()) {
    // The candidates are in the order the rules try them: theme by theme, folder by folder as each theme
    // lists them; only the first theme that has the icon counts.
    const auto& candidates = found->second;
    // A nearer theme with only a 16 pixel picture therefore wins over a parent theme with the
    // exact size.
    const int theme = folders_[static_cast<std::size_t>(candidates.front().folder)].theme;
    auto better = [](const Candidate& a, const Candidate* b) {
      return !b || a.folder < b->folder || (a.folder == b->folder && a.extension < b->extension);
    };
    const Candidate* matched = nullptr;
    const Candidate* closest = nullptr;
    int closestDistance = INT_MAX;
    for (const auto& c : candidates) {
      const Folder& folder = folders_[static_cast<std::size_t>(c.folder)];
      // Stopping here is enough, because candidates of one theme stand next to each other.
      if (folder.theme != theme) break;
      if (matchesSize(folder, size, scale)) {
        if (better(c, matched)) matched = &c;
        continue;
      }
      const int distance = sizeDistance(folder, size, scale);
      // On equal distance the earlier folder wins, then the preferred extension; the files of one
      // folder come in listing order, so the extension has to be compared.
      if (distance < closestDistance || (distance == closestDistance && better(c, closest))) {
        closest = &c;
        closestDistance = distance;
      }
    }
    const Candidate* best = matched ? matched : closest;
    if (best)
      return folders_[static_cast<std::size_t>(best->folder)].path + "/" + name +
             kExtensions[best->extension];
  }
  // Reached only when no theme has the name. Unthemed pictures carry no size, so the requested
  // size and scale play no part.
  if (auto found = unthemed_.find(name); found != unthemed_.end()) return found->second.path;
  return {};
}

}  // namespace host
