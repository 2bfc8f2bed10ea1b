/*
 * Reads applications from a property-list file and keeps the parsed result until the file's stamp
 * changes. applications() checks the stamp and copies out the entries, while icon() loads the file
 * only if that was never tried, and otherwise answers from the items last read. items_ keeps the
 * order and index_ maps identifiers to positions in it, so the two must change together. An icon's
 * path is checked first as text and then as a resolved file before the image cache gets it.
 */
#include "apps/CatalogueFile.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "apps/Catalogue.h"
#include "platform/base/Utf.h"
#include "platform/store/PropertyList.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// A catalogue lists every installed application, so it may be larger than a preferences store; the other
// bounds still keep hostile files away from the parser.
ljp::PlistLimits catalogueLimits() {
  ljp::PlistLimits limits;
  limits.maxFileBytes = 16u << 20;
  limits.maxNodes = 1'000'000;
  return limits;
}

// The string still belongs to the dictionary, so the pointer is good only while the dictionary is.
const std::u16string* stringMember(const ljp::PlistDictionary& dict, const char16_t* key) {
  auto value = dict.get(key);
  return value ? value->as<std::u16string>() : nullptr;
}

}  // namespace

CatalogueFile::CatalogueFile(std::string path) : path_(std::move(path)) {
  std::error_code ec;
  // Made absolute once, so a later change of working directory does not move the folder icons are
  // looked for in. If that fails, the path is used as given.
  fs::path absolute = fs::absolute(path_, ec);
  folder_ = (ec ? fs::path(path_) : absolute).parent_path().string();
}

std::vector<CatalogueFile::Item> CatalogueFile::parse(const std::string& bytes) {
  std::vector<Item> items;
  auto root = ljp::PropertyListFile::parse(bytes, nullptr, catalogueLimits());
  const ljp::PlistArray* array = root ? root->as<ljp::PlistArray>() : nullptr;
  if (!array) return items;

  std::map<std::u16string, std::size_t> positions;
  for (const auto& element : *array) {
    const auto* dict = element ? element->as<ljp::PlistDictionary>() : nullptr;
    if (!dict) continue;
    const auto* identifier = stringMember(*dict, u"identifier");
    const auto* name = stringMember(*dict, u"name");
    if (!identifier || !name) continue;
    const auto* icon = stringMember(*dict, u"icon");
    Item item{{*identifier, Catalogue::boundName(*name)}, icon ? ljp::utf8FromUtf16(*icon) : std::string()};
    // Identifiers a, b, a give two items, with the later a in position 0.
    if (auto found = positions.find(*identifier); found != positions.end()) {
      items[found->second] = std::move(item);
    } else {
      positions.emplace(*identifier, items.size());
      items.push_back(std::move(item));
    }
  }
  return items;
}

std::string CatalogueFile::resolveIconPath(const std::string& folder, const std::string& iconPath) {
  // The catalogue names icons beside itself; a path that reaches elsewhere is not followed, so a catalogue
  // cannot make the host open files outside its own folder.
  if (iconPath.empty() || iconPath.find('\0') != std::string::npos) return {};
  fs::path relative(iconPath);
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return {};
  // Works on the text alone: "x/../a.png" becomes "a.png" and passes, while "x/../../a.png"
  // becomes "../a.png" and is refused below.
  fs::path normal = relative.lexically_normal();
  if (normal.empty() || normal == ".") return {};
  for (const auto& part : normal)
    if (part == "..") return {};
  return (fs::path(folder) / normal).string();
}

std::string CatalogueFile::containedIconFile(const std::string& folder, const std::string& iconPath) {
  std::string file = resolveIconPath(folder, iconPath);
  if (file.empty()) return {};
  std::error_code ec;
  fs::path resolvedFolder = fs::canonical(folder, ec);
  if (ec) return {};
  fs::path resolvedFile = fs::canonical(file, ec);
  if (ec) return {};
  // Compares whole path components, so /a/cat does not count as holding /a/cats/x.png, as a string
  // prefix would. The folder must match to its end and the file must go on beyond it.
  auto [end, at] =
      std::mismatch(resolvedFolder.begin(), resolvedFolder.end(), resolvedFile.begin(), resolvedFile.end());
  return end == resolvedFolder.end() && at != resolvedFile.end() ? resolvedFile.string() : std::string();
}

void CatalogueFile::reload() {
  auto stamp = CatalogueFs::stamp(path_);
  if (loaded_ && stamp && stamp_ && *stamp == *stamp_) return;
  CatalogueFs::Stamp read;
  auto bytes = CatalogueFs::read(path_, catalogueLimits().maxFileBytes, &read);
  // Set even when the read failed, so icon() does not try the file again at each request.
  // applications() does, because the stamp is then empty.
  loaded_ = true;
  if (!bytes) {
    // Unreadable now: the catalogue is empty until the file can be read again.
    stamp_.reset();
    items_.clear();
    index_.clear();
    return;
  }
  // Keeps the stamp that came with the bytes, not the one taken above, since the file may change
  // between the two calls.
  stamp_ = read;
  items_ = parse(*bytes);
  index_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].entry.identifier, i);
}

std::vector<ljp::CatalogueEntry> CatalogueFile::applications() {
  reload();
  std::vector<ljp::CatalogueEntry> entries;
  entries.reserve(items_.size());
  for (const auto& item : items_) entries.push_back(item.entry);
  return entries;
}

std::shared_ptr<const ljp::Image> CatalogueFile::icon(int size, const std::u16string& identifier) {
  if (!loaded_) reload();
  auto found = index_.find(identifier);
  if (found == index_.end()) return nullptr;
  // Resolved at each request, because links may change after the catalogue was read.
  std::string file = containedIconFile(folder_, items_[found->second].icon);
  return file.empty() ? nullptr : icons_.checked(file, size);
}

}  // namespace host
