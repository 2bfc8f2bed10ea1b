// Tells which of a set of folders changed since it last looked: through inotify where it can, else by the
// folders' stamps. A folder that does not exist yet is watched for coming into being. Where inotify refused a
// watch (the user's instances or watches used up), it is asked again at every look.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/CatalogueFs.h"

namespace host {

class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches the folder's own entries: one added, removed, renamed, written or changed in its attributes, or
  // the folder itself created, removed or replaced.
  void watch(const std::string& folder);
  void forget(const std::string& folder);
  // The watched folders that changed since the last call. Costs one read of the inotify queue, and one stat
  // for each folder that has no inotify watch.
  std::set<std::string> changed();
  // The inotify descriptor, readable when a change waits to be read by changed(); -1 without inotify.
  int fd() const { return fd_; }
  // Whether inotify watches the folder: when it does not, an edit in place of a file in it (which leaves the
  // folder's stamp as it was) is not seen here.
  bool watching(const std::string& folder) const { return watches_.count(folder) > 0; }

  // Makes every new inotify instance and watch fail, as when the user's are used up (for tests).
  static void refuseInotifyForTesting(bool refuse);

 private:
  struct Polled {
    std::optional<CatalogueFs::Stamp> stamp;
  };
  // An inotify watch of the folder, when one can be had now; false leaves it to be polled.
  bool addWatch(const std::string& folder);
  int fd_{-1};
  std::map<int, std::string> byWatch_;
  std::map<std::string, int> watches_;
  // Folders that inotify does not watch: absent ones, and any it refused.
  std::map<std::string, Polled> polled_;
};

}  // namespace host
