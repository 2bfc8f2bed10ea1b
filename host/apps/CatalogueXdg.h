// The catalogue of this machine's desktop entries: every application that the desktop's menus would show,
// read once and kept in memory, with only what changed in the applications folders read again at the next
// request; and the launching of those applications through GIO.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/CatalogueIcons.h"
#include "apps/CatalogueIndex.h"
#include "apps/DesktopEntry.h"
#include "base/FolderWatch.h"
#include "icons/IconTheme.h"
#include "launch/AppStarter.h"
#include "launch/StartService.h"
#include "platform/services/AppCatalogue.h"

namespace host {

class CatalogueXdg : public ljp::CatalogueBackend, public AppStarter {
 public:
  // The folders looked in, most important first: $XDG_DATA_HOME (or ~/.local/share) and then each of
  // $XDG_DATA_DIRS (or /usr/local/share and /usr/share).
  static std::vector<std::string> dataDirs();

  // Over the environment's folders, with its index in the user's cache folder.
  CatalogueXdg();
  // Over the given data folders instead of the environment's, with the index in `indexFile` (none: no index).
  explicit CatalogueXdg(std::vector<std::string> dataDirs, std::string home = {}, std::string indexFile = {});

  // The icon theme the user chose (empty: the desktop's, see IconTheme::userTheme); before the first request.
  void setChosenIconTheme(std::string theme) { chosenTheme_ = std::move(theme); }

  // Every shown application by desktop file id, in id order. An id found in an earlier folder hides the same
  // id in later ones. The first call reads every entry; later ones read only the entries of folders that
  // changed since.
  std::vector<ljp::CatalogueEntry> applications() override;
  // The same list, as kept: made again only when an applications folder changed.
  Entries sharedApplications() override;
  // The icon from the theme or pixmaps at the size asked for, decoded when drawn; the placeholder for an
  // application whose icon is missing or cannot be drawn.
  std::shared_ptr<const ljp::Image> icon(int size, const std::u16string& identifier) override;
  // Readable when an applications or icon folder changed; sharedApplications() then reads the change. -1
  // when changes are only found by looking.
  int changeDescriptor() const { return watch_.fd(); }
  // Starts the application through GIO (see launchDesktopEntry), from the host's start service.
  Outcome start(const std::string& identifier, std::string* error) override;
  // The starts that failed since the last call, among them launches of the start service that failed within
  // their first second.
  std::vector<Failure> finishedStarts(std::chrono::milliseconds wait) override;
  bool startsPending() const override { return starter_.pending(); }
  int startsDescriptor() const override { return starter_.descriptor(); }

  // The file that an Icon value names for `pixels`, or empty (for tests).
  std::string iconFileForTesting(const std::string& icon, int pixels) const {
    return theme_.find(icon, pixels);
  }
  const IconTheme& themeForTesting() const { return theme_; }
  const CatalogueIcons& iconsForTesting() const { return icons_; }

 private:
  struct File {
    bool read{false};  // whether the stamp and the entry are those of a read of the file
    CatalogueFs::Stamp stamp;
    std::string id;
    std::size_t dirIndex{0};
    std::optional<DesktopEntry> entry;
  };
  struct Folder {
    std::size_t dirIndex{0};
    std::string idPrefix;  // the desktop file id of its files starts so
    std::set<std::string> files, folders;
  };
  struct Shown {
    std::string icon;
    std::string path;
    // The icon last handed out, and its size: every activation asks again for every application.
    std::shared_ptr<const ljp::Image> image;
    int imageSize{0};
  };

  void load();
  void scanFolder(const std::string& folder, std::size_t dirIndex, const std::string& idPrefix);
  void rescanFolder(const std::string& folder);
  void dropFolder(const std::string& folder);
  void readEntry(const std::string& path, const Folder& folder, const std::string& name);
  void rebuildList();
  Shown* findShown(const std::u16string& identifier);
  void writeIndex();
  void buildTheme();

  std::vector<std::string> dirs_;
  std::string home_;
  std::string indexFile_;
  CatalogueIndex::Records indexed_;  // what the index held, while the first read of the folders lasts
  std::size_t takenFromIndex_{0};    // files of the first read that the index gave
  bool readWhole_{false};            // whether the first read read any file whole
  bool loaded_{false};
  FolderWatch watch_;
  std::map<std::string, Folder> folders_;
  std::map<std::string, File> files_;
  Entries entries_{std::make_shared<const std::vector<ljp::CatalogueEntry>>()};
  // Each listed application's icon and file, in the list's order, and each one's place by identifier. A fill
  // asks for every icon in list order, so the place after the last one asked for is tried before the table.
  std::vector<Shown> shown_;
  std::unordered_map<std::u16string, std::size_t> shownAt_;
  std::size_t nextShown_{0};
  std::set<std::string> iconFolders_;
  DesktopEntry::Programs programs_;  // for one pass over the entries
  std::string chosenTheme_;
  std::string themeName_;  // the theme the icons were last looked up in
  IconTheme theme_;
  CatalogueIcons icons_;
  StartService starter_;
};

}  // namespace host
