#include "base/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

bool& refuseInotify() {
  static bool refuse = false;
  return refuse;
}

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatch::FolderWatch() : fd_(refuseInotify() ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

void FolderWatch::refuseInotifyForTesting(bool refuse) {
  refuseInotify() = refuse;
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void FolderWatch::watch(const std::string& folder) {
  if (watches_.count(folder) || polled_.count(folder)) return;
  auto stamp = CatalogueFs::stamp(folder, "watch");
  if (stamp && stamp->folder && addWatch(folder)) return;
  polled_[folder] = Polled{stamp};
}

bool FolderWatch::addWatch(const std::string& folder) {
  if (fd_ < 0 && !refuseInotify()) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0 || refuseInotify()) return false;
  CatalogueFs::note("watch", folder);
  int wd = ::inotify_add_watch(fd_, folder.c_str(), kMask);
  // Two paths to one folder share a watch; the later path is then polled so that both are reported.
  if (wd < 0 || byWatch_.count(wd)) return false;
  byWatch_[wd] = folder;
  watches_[folder] = wd;
  return true;
}

void FolderWatch::forget(const std::string& folder) {
  polled_.erase(folder);
  auto it = watches_.find(folder);
  if (it == watches_.end()) return;
  ::inotify_rm_watch(fd_, it->second);
  byWatch_.erase(it->second);
  watches_.erase(it);
}

std::set<std::string> FolderWatch::changed() {
  std::set<std::string> folders;
  if (fd_ >= 0 && !watches_.empty()) {
    alignas(inotify_event) char buffer[16384];
    bool overflow = false;
    for (;;) {
      CatalogueFs::note("check", "inotify");
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (char* at = buffer; at < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) overflow = true;
        auto found = byWatch_.find(event->wd);
        if (found == byWatch_.end()) continue;
        folders.insert(found->second);
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
          // The folder went: look for it to come back.
          std::string folder = found->second;
          forget(folder);
          polled_[folder] = Polled{std::nullopt};
        }
      }
    }
    if (overflow)
      for (const auto& [folder, wd] : watches_) folders.insert(folder);
  }
  std::set<std::string> watchable;
  for (auto& [folder, polled] : polled_) {
    auto stamp = CatalogueFs::stamp(folder, "check");
    if (stamp != polled.stamp) {
      polled.stamp = stamp;
      folders.insert(folder);
    }
    if (stamp && stamp->folder) watchable.insert(folder);
  }
  // A folder that has come into being, or one that inotify refused before, is watched by inotify from now on
  // where it can be. An edit made while it was polled may not have shown in its stamp: it counts as changed.
  for (const auto& folder : watchable) {
    if (!addWatch(folder)) continue;
    polled_.erase(folder);
    folders.insert(folder);
  }
  return folders;
}

}  // namespace host
