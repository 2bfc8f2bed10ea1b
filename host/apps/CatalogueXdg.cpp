#include "apps/CatalogueXdg.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/base/Utf.h"

namespace host {

namespace {

bool isAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

std::vector<std::string> splitPaths(const std::string& list) {
  std::vector<std::string> parts;
  std::stringstream in(list);
  std::string part;
  while (std::getline(in, part, ':'))
    if (isAbsolute(part)) parts.push_back(part);
  return parts;
}

bool isDesktopFile(const std::string& name) {
  return name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0;
}

}  // namespace

std::vector<std::string> CatalogueXdg::dataDirs() {
  std::vector<std::string> dirs;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && isAbsolute(home)) {
    dirs.push_back(home);
  } else if (const char* user = std::getenv("HOME"); user && *user) {
    dirs.push_back(std::string(user) + "/.local/share");
  }
  const char* system = std::getenv("XDG_DATA_DIRS");
  auto rest = splitPaths(system && *system ? system : "/usr/local/share:/usr/share");
  dirs.insert(dirs.end(), rest.begin(), rest.end());
  return dirs;
}

CatalogueXdg::CatalogueXdg() : CatalogueXdg(dataDirs(), std::getenv("HOME") ? std::getenv("HOME") : "") {
  indexFile_ = CatalogueIndex::defaultFile(dirs_, home_);
}

CatalogueXdg::CatalogueXdg(std::vector<std::string> dataDirs, std::string home, std::string indexFile)
    : dirs_(std::move(dataDirs)), home_(std::move(home)), indexFile_(std::move(indexFile)) {}

void CatalogueXdg::load() {
  loaded_ = true;
  // The programs the index was made with are still where they were (the index is refused otherwise), so
  // the entries read now need not look for them again.
  indexed_ = CatalogueIndex::read(indexFile_, &programs_);
  for (std::size_t i = 0; i < dirs_.size(); ++i) {
    // The same folder named twice adds nothing the first naming did not.
    if (std::find(dirs_.begin(), dirs_.begin() + i, dirs_[i]) != dirs_.begin() + i) continue;
    scanFolder(dirs_[i] + "/applications", i, "");
  }
  buildTheme();
  rebuildList();
  writeIndex();
}

void CatalogueXdg::buildTheme() {
  for (const auto& folder : iconFolders_) watch_.forget(folder);
  themeName_ = IconTheme::userTheme(chosenTheme_);
  theme_.build(dirs_, home_, themeName_, &watch_);
  iconFolders_ = {theme_.folders().begin(), theme_.folders().end()};
}

void CatalogueXdg::writeIndex() {
  // Written again only when it no longer tells what the folders hold: a file read whole, or one it held gone.
  if (!indexFile_.empty() && (readWhole_ || takenFromIndex_ != indexed_.size())) {
    CatalogueIndex::Records records;
    for (const auto& [path, file] : files_)
      if (file.read) records.emplace(path, CatalogueIndex::Record{file.stamp, file.entry});
    CatalogueIndex::write(indexFile_, programs_, records);
  }
  indexed_.clear();
}

void CatalogueXdg::scanFolder(const std::string& folder, std::size_t dirIndex, const std::string& idPrefix) {
  if (folders_.count(folder)) return;
  folders_[folder] = Folder{dirIndex, idPrefix, {}, {}};
  watch_.watch(folder);
  rescanFolder(folder);
}

void CatalogueXdg::rescanFolder(const std::string& folder) {
  auto found = folders_.find(folder);
  if (found == folders_.end()) return;
  std::set<std::string> files, folders;
  for (const auto& child : CatalogueFs::list(folder)) {
    std::string path = folder + "/" + child.name;
    if (child.folder) {
      folders.insert(path);
      scanFolder(path, found->second.dirIndex, found->second.idPrefix + child.name + "-");
    } else if (isDesktopFile(child.name)) {
      files.insert(path);
      Folder& self = folders_[folder];
      if (!self.files.count(path)) {
        readEntry(path, self, child.name);
      } else if (auto stamp = CatalogueFs::stamp(path); !stamp || !(*stamp == files_[path].stamp)) {
        readEntry(path, self, child.name);
      }
    }
  }
  Folder& self = folders_[folder];
  for (const auto& gone : self.files)
    if (!files.count(gone)) files_.erase(gone);
  std::set<std::string> goneFolders;
  std::set_difference(self.folders.begin(), self.folders.end(), folders.begin(), folders.end(),
                      std::inserter(goneFolders, goneFolders.end()));
  self.files = std::move(files);
  self.folders = std::move(folders);
  for (const auto& gone : goneFolders) dropFolder(gone);
}

void CatalogueXdg::dropFolder(const std::string& folder) {
  auto found = folders_.find(folder);
  if (found == folders_.end()) return;
  Folder gone = std::move(found->second);
  folders_.erase(found);
  watch_.forget(folder);
  for (const auto& file : gone.files) files_.erase(file);
  for (const auto& sub : gone.folders) dropFolder(sub);
}

void CatalogueXdg::readEntry(const std::string& path, const Folder& folder, const std::string& name) {
  File file;
  file.id = folder.idPrefix + name.substr(0, name.size() - 8);
  file.dirIndex = folder.dirIndex;
  // At the first read, a file the index holds as it is now is taken from it.
  if (auto stored = indexed_.find(path); stored != indexed_.end()) {
    if (auto stamp = CatalogueFs::stamp(path); stamp && *stamp == stored->second.stamp) {
      file.read = true;
      file.stamp = *stamp;
      // Taken, not copied: the index's records serve the first read only, and each file is read once in it
      // (a second take would find no stamp to match).
      file.entry = std::move(stored->second.entry);
      stored->second.stamp = {};
      files_[path] = std::move(file);
      ++takenFromIndex_;
      return;
    }
  }
  if (auto bytes = CatalogueFs::read(path, DesktopEntry::kMaxFileBytes, &file.stamp)) {
    file.read = true;
    readWhole_ = true;
    file.entry = DesktopEntry::parse(*bytes, &programs_);
  }
  files_[path] = std::move(file);
}

void CatalogueXdg::rebuildList() {
  // For each id, the entry of the most important folder (and, within one, the first file by path).
  std::map<std::string, std::pair<const File*, const std::string*>> winners;
  for (const auto& [path, file] : files_) {
    if (!file.entry) continue;
    auto [it, added] = winners.try_emplace(file.id, &file, &path);
    if (!added && file.dirIndex < it->second.first->dirIndex) it->second = {&file, &path};
  }
  auto entries = std::make_shared<std::vector<ljp::CatalogueEntry>>();
  entries->reserve(winners.size());
  auto previous = std::move(shown_);
  auto previousAt = std::move(shownAt_);
  shown_.clear();
  shownAt_.clear();
  nextShown_ = 0;
  for (const auto& [id, winner] : winners) {
    const DesktopEntry& entry = *winner.first->entry;
    if (!entry.shown) continue;
    std::u16string identifier = ljp::utf16FromUtf8(id);
    entries->push_back({identifier, ljp::utf16FromUtf8(entry.name)});
    Shown shown{entry.icon, *winner.second, nullptr, 0};
    // An application whose icon name stayed keeps the icon it had.
    if (auto kept = previousAt.find(identifier); kept != previousAt.end()) {
      Shown& before = previous[kept->second];
      if (before.icon == shown.icon) {
        shown.image = std::move(before.image);
        shown.imageSize = before.imageSize;
      }
    }
    shownAt_.emplace(std::move(identifier), shown_.size());
    shown_.push_back(std::move(shown));
  }
  entries_ = std::move(entries);
}

std::vector<ljp::CatalogueEntry> CatalogueXdg::applications() {
  return *sharedApplications();
}

ljp::CatalogueBackend::Entries CatalogueXdg::sharedApplications() {
  if (!loaded_) {
    load();
    return entries_;
  }
  bool appsChanged = false, iconsChanged = false;
  // Programs installed or removed since the last pass count for the entries read in this one.
  programs_.clear();
  auto changed = watch_.changed();
  // Without inotify, an entry edited in place leaves its folder's stamp as it was: the entries of the folders
  // that inotify does not watch are looked at one by one.
  for (const auto& [folder, listed] : folders_) {
    if (changed.count(folder) || watch_.watching(folder)) continue;
    for (const auto& path : listed.files) {
      const auto file = files_.find(path);
      const auto stamp = CatalogueFs::stamp(path, "check");
      if (file == files_.end() || !stamp || !(*stamp == file->second.stamp)) {
        changed.insert(folder);
        break;
      }
    }
  }
  for (const auto& folder : changed) {
    if (folders_.count(folder)) {
      rescanFolder(folder);
      appsChanged = true;
    }
    if (iconFolders_.count(folder)) iconsChanged = true;
  }
  // The desktop's choice of theme may have changed since, as its folders may have.
  if (iconsChanged || IconTheme::userTheme(chosenTheme_) != themeName_) {
    buildTheme();
    icons_.clear();
    for (auto& shown : shown_) shown.image.reset();
  }
  if (appsChanged) rebuildList();
  return entries_;
}

CatalogueXdg::Shown* CatalogueXdg::findShown(const std::u16string& identifier) {
  std::size_t at = nextShown_;
  const auto& listed = *entries_;
  if (at >= listed.size() || listed[at].identifier != identifier) {
    const auto found = shownAt_.find(identifier);
    if (found == shownAt_.end()) return nullptr;
    at = found->second;
  }
  nextShown_ = at + 1;
  return &shown_[at];
}

std::shared_ptr<const ljp::Image> CatalogueXdg::icon(int size, const std::u16string& identifier) {
  if (!loaded_) load();
  Shown* found = findShown(identifier);
  if (!found || size <= 0) return nullptr;
  Shown& shown = *found;
  if (shown.image && shown.imageSize == size) return shown.image;
  std::string file = theme_.find(shown.icon, size, static_cast<int>(CatalogueIcons::kPixelsPerPoint));
  shown.image = file.empty() ? CatalogueIcons::placeholder(size) : icons_.square(file, size);
  shown.imageSize = size;
  return shown.image;
}

AppStarter::Outcome CatalogueXdg::start(const std::string& identifier, std::string* error) {
  if (!loaded_) load();
  const Shown* found = findShown(ljp::utf16FromUtf8(identifier));
  if (!found) {
    *error = "no application " + identifier + " in the catalogue";
    return Outcome::Failed;
  }
  // The entry as it is now, so that an edit since the last activation is honoured.
  switch (starter_.start(found->path, identifier, error)) {
    case StartService::Outcome::Started:
      return Outcome::Started;
    case StartService::Outcome::Failed:
      return Outcome::Failed;
    case StartService::Outcome::Pending:
      break;
  }
  return Outcome::Pending;
}

std::vector<AppStarter::Failure> CatalogueXdg::finishedStarts(std::chrono::milliseconds wait) {
  std::vector<Failure> failures;
  for (auto& failure : starter_.finished(wait)) failures.push_back({failure.tag, failure.error});
  return failures;
}

}  // namespace host
