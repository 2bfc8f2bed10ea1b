/*
 * Wraps stat, directory listing and file reading, announcing each to one process-wide hook just
 * before it is made. Failures come back as an empty optional or an empty list, without the reason.
 * Whole files are read through AtomicFile, the first bytes of one by a loop here over a raw
 * descriptor.
 */
#include "base/CatalogueFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/store/AtomicFile.h"

namespace host {

namespace {

// Allocated once and never freed, so calls made while static objects are being destroyed still
// find it.
CatalogueFs::Hook& hook() {
  static auto* h = new CatalogueFs::Hook;
  return *h;
}

std::optional<std::string> readHead(const std::string& path, std::size_t maxBytes);

}  // namespace

void CatalogueFs::setHookForTesting(Hook h) {
  hook() = std::move(h);
}

void CatalogueFs::note(const char* kind, const std::string& path) {
  if (hook()) hook()(kind, path);
}

std::optional<CatalogueFs::Stamp> CatalogueFs::stamp(const std::string& path, const char* kind) {
  note(kind, path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp::of(st);
}

std::vector<CatalogueFs::Child> CatalogueFs::list(const std::string& folder) {
  note("list", folder);
  std::vector<Child> children;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return children;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // The file system does not say, or the entry is a link: ask about what it leads to.
      struct stat st {};
      std::string path = folder + "/" + entry->d_name;
      note("stat", path);
      isFolder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // A link whose target is gone fails the stat and is listed as a non-folder.
    children.push_back({entry->d_name, isFolder});
  }
  ::closedir(dir);
  return children;
}

std::optional<std::string> CatalogueFs::read(const std::string& path, std::size_t maxBytes, Stamp* stamp) {
  note("read", path);
  std::string bytes;
  struct stat st {};
  if (ljp::AtomicFile::read(path, maxBytes, bytes, &st)) return std::nullopt;
  if (stamp) *stamp = Stamp::of(st);
  return bytes;
}

std::optional<std::string> CatalogueFs::head(const std::string& path, std::size_t bytes) {
  return readHead(path, bytes);
}

namespace {

std::optional<std::string> readHead(const std::string& path, std::size_t maxBytes) {
  CatalogueFs::note("read", path);
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the fstat below
  // then turns away whatever is not a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.emplace();
    char buffer[16384];
    while (bytes->size() < maxBytes) {
      // With maxBytes 20000, a full first read takes 16384 bytes and the next asks for only 3616.
      ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes->size()));
      if (n < 0 && errno == EINTR) continue;
      // An error midway drops the bytes already gathered, whereas end of file returns them, even
      // if fewer than asked for.
      if (n < 0) {
        bytes.reset();
        break;
      }
      if (n == 0) break;
      bytes->append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

}  // namespace host
