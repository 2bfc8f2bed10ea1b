#include "apps/CatalogueIndex.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>

#include "apps/Catalogue.h"

namespace host {

namespace {

// Changes whenever what is stored, or how an entry is read, changes.
constexpr std::string_view kMagic = "letterjump xdg index 2\n";
constexpr std::size_t kDigestBytes = 32;  // HMAC-SHA-256
constexpr std::size_t kKeyBytes = 32;
// The key that signs the indexes of one cache folder, beside them.
constexpr const char* kKeyName = "index.key";

// The body signed with the folder's key: a checksum alone anyone could compute again over bytes of their own.
std::string sign(std::string_view key, std::string_view bytes) {
  GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
  g_hmac_update(hmac, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  std::string digest(kDigestBytes, '\0');
  gsize length = digest.size();
  g_hmac_get_digest(hmac, reinterpret_cast<guint8*>(digest.data()), &length);
  g_hmac_unref(hmac);
  digest.resize(length);
  return digest;
}

// Whether the name is what a desktop entry could give: valid UTF-8 of at most the catalogue's bound.
bool boundedName(const std::string& name) {
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  return g_utf8_strlen(name.data(), static_cast<gssize>(name.size())) <=
         static_cast<glong>(Catalogue::kMaxNameLength);
}

// Told once a process: the cache folder is not used.
void refuse(const std::string& folder, const std::string& why) {
  static std::set<std::string> told;
  if (told.insert(folder).second)
    std::cerr << "letterjump: the catalogue's index is not used: " << folder << " " << why << "\n";
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The cache folder, opened without following a link, when it is a folder of the user's own that no one else
// may write; else -1 after one line on standard error. Made (0700, with the folders above it) when missing
// and `make` is set.
int openOwnFolder(const std::string& folder, bool make) {
  if (make) {
    std::error_code ignored;
    const auto parent = std::filesystem::path(folder).parent_path();
    if (!std::filesystem::exists(parent, ignored)) {
      std::filesystem::create_directories(parent, ignored);
      std::filesystem::permissions(parent, std::filesystem::perms::owner_all, ignored);
    }
    ::mkdir(folder.c_str(), 0700);
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) refuse(folder, "is not a folder (a link or a file)");
    return -1;
  }
  struct stat st {};
  std::string why;
  if (::fstat(fd, &st) != 0) {
    why = "cannot be examined";
  } else if (st.st_uid != ::geteuid()) {
    why = "belongs to another user";
  } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    why = std::string("may be written by others (mode ") + mode + ")";
  }
  if (!why.empty()) {
    refuse(folder, why);
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole of the regular file `name` in the folder, not through a link, of at most `maxBytes`.
std::optional<std::string> readIn(int folder, const char* name, std::size_t maxBytes,
                                  struct stat* about = nullptr) {
  Descriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::size_t>(st.st_size) > maxBytes)
    return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > maxBytes) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (about) *about = st;
  return bytes;
}

// Replaces the file `name` in the folder with `bytes`: a temporary of its own written and renamed over the
// name, so that a link in its place is replaced, never followed.
bool replaceIn(int folder, const std::string& name, std::string_view bytes) {
  const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".tmp";
  ::unlinkat(folder, temporary.c_str(), 0);
  int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = true;
  while (!bytes.empty() && written) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  written = ::close(fd) == 0 && written;
  if (written && ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return true;
  ::unlinkat(folder, temporary.c_str(), 0);
  return false;
}

// The folder's signing key, made when missing and `make` is set; empty when there is none to be had. The key
// must be a file of the user's own that no one else may read.
std::string folderKey(int folder, bool make) {
  struct stat st {};
  auto key = readIn(folder, kKeyName, kKeyBytes, &st);
  if (key && key->size() == kKeyBytes && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) return *key;
  if (!make) return {};
  std::string fresh(kKeyBytes, '\0');
  if (::getrandom(fresh.data(), fresh.size(), 0) != static_cast<ssize_t>(fresh.size())) return {};
  if (!replaceIn(folder, kKeyName, fresh)) return {};
  return fresh;
}

class Writer {
 public:
  void number(std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(static_cast<char>(value >> shift));
  }
  void text(std::string_view value) {
    number(value.size());
    out_.append(value);
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Reads what Writer wrote; any read past the end or any length past what is left fails the whole read.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool number(std::uint64_t* value) {
    if (in_.size() < 8) return false;
    *value = 0;
    for (int i = 0; i < 8; ++i) *value = (*value << 8) | static_cast<unsigned char>(in_[i]);
    in_.remove_prefix(8);
    return true;
  }
  bool signedNumber(std::int64_t* value) {
    std::uint64_t raw = 0;
    if (!number(&raw)) return false;
    *value = static_cast<std::int64_t>(raw);
    return true;
  }
  bool text(std::string* value) {
    std::uint64_t size = 0;
    if (!number(&size) || size > in_.size()) return false;
    value->assign(in_.substr(0, size));
    in_.remove_prefix(size);
    return true;
  }
  // A count of items of at least `itemBytes` each that the rest can hold.
  bool count(std::uint64_t* value, std::size_t itemBytes) {
    return number(value) && *value <= in_.size() / itemBytes;
  }
  bool done() const { return in_.empty(); }

 private:
  std::string_view in_;
};

void writeStamp(Writer& out, const CatalogueFs::Stamp& stamp) {
  out.number(stamp.device);
  out.number(stamp.inode);
  out.number(static_cast<std::uint64_t>(stamp.size));
  out.number(static_cast<std::uint64_t>(stamp.modifiedNs));
  out.number(static_cast<std::uint64_t>(stamp.changedNs));
  out.number(stamp.folder ? 1 : 0);
}

bool readStamp(Reader& in, CatalogueFs::Stamp* stamp) {
  std::uint64_t folder = 0;
  if (!in.number(&stamp->device) || !in.number(&stamp->inode) || !in.signedNumber(&stamp->size) ||
      !in.signedNumber(&stamp->modifiedNs) || !in.signedNumber(&stamp->changedNs) || !in.number(&folder) ||
      folder > 1)
    return false;
  stamp->folder = folder == 1;
  return true;
}

bool readRecord(Reader& in, std::string* path, CatalogueIndex::Record* record) {
  std::uint64_t kind = 0;
  if (!in.text(path) || !readStamp(in, &record->stamp) || !in.number(&kind) || kind > 2) return false;
  if (kind == 0) return true;
  DesktopEntry entry;
  entry.shown = kind == 2;
  if (!in.text(&entry.name) || !in.text(&entry.icon) || !boundedName(entry.name) ||
      entry.icon.find('\0') != std::string::npos)
    return false;
  record->entry = std::move(entry);
  return true;
}

}  // namespace

std::string CatalogueIndex::defaultFile(const std::vector<std::string>& dataDirs, const std::string& home) {
  std::string folder;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
    folder = cache;
  } else if (!home.empty() && home[0] == '/') {
    folder = home + "/.cache";
  } else {
    return {};
  }
  std::string folders;
  for (const auto& dir : dataDirs) folders.append(dir).push_back('\0');
  gchar* name =
      g_compute_checksum_for_string(G_CHECKSUM_SHA256, folders.data(), static_cast<gssize>(folders.size()));
  std::string file = folder + "/letterjump/xdg-" + std::string(name).substr(0, 32) + ".index";
  g_free(name);
  return file;
}

std::string CatalogueIndex::context() {
  std::string context = "glib " + std::to_string(glib_major_version) + "." +
                        std::to_string(glib_minor_version) + "." + std::to_string(glib_micro_version) +
                        "\nnames " + std::to_string(Catalogue::kMaxNameLength) + "\nlanguages";
  for (const gchar* const* language = g_get_language_names(); *language; ++language)
    context.append(" ").append(*language);
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  context.append("\ndesktop ").append(desktop ? desktop : "");
  return context;
}

std::string CatalogueIndex::encode(const std::string& key, const std::string& context,
                                   const DesktopEntry::Programs& programs, const Records& records) {
  Writer body;
  body.text(context);
  body.number(programs.size());
  for (const auto& [name, path] : programs) {
    body.text(name);
    body.text(path);
  }
  body.number(records.size());
  for (const auto& [path, record] : records) {
    body.text(path);
    writeStamp(body, record.stamp);
    body.number(!record.entry ? 0 : record.entry->shown ? 2 : 1);
    if (record.entry) {
      body.text(record.entry->name);
      body.text(record.entry->icon);
    }
  }
  return std::string(kMagic) + sign(key, body.bytes()) + body.bytes();
}

std::optional<CatalogueIndex::Records> CatalogueIndex::decode(const std::string& key,
                                                              const std::string& bytes,
                                                              const std::string& context,
                                                              DesktopEntry::Programs* programs) {
  const std::size_t head = kMagic.size() + kDigestBytes;
  if (bytes.size() < head || bytes.compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
  const std::string_view body = std::string_view(bytes).substr(head);
  if (key.size() != kKeyBytes || sign(key, body) != bytes.substr(kMagic.size(), kDigestBytes))
    return std::nullopt;
  Reader in(body);
  std::string madeIn;
  if (!in.text(&madeIn) || madeIn != context) return std::nullopt;
  std::uint64_t count = 0;
  DesktopEntry::Programs found;
  if (!in.count(&count, 16)) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string name, path;
    if (!in.text(&name) || !in.text(&path) || !found.emplace(std::move(name), std::move(path)).second)
      return std::nullopt;
  }
  Records records;
  if (!in.count(&count, 64)) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string path;
    Record record;
    if (!readRecord(in, &path, &record) || !records.emplace(std::move(path), std::move(record)).second)
      return std::nullopt;
  }
  if (!in.done()) return std::nullopt;
  *programs = std::move(found);
  return records;
}

CatalogueIndex::Records CatalogueIndex::read(const std::string& file, DesktopEntry::Programs* programs) {
  programs->clear();
  if (file.empty()) return {};
  const std::filesystem::path path(file);
  Descriptor folder(openOwnFolder(path.parent_path(), false));
  if (folder.get() < 0) return {};
  const std::string key = folderKey(folder.get(), false);
  auto bytes = key.empty() ? std::nullopt : readIn(folder.get(), path.filename().c_str(), kMaxFileBytes);
  if (!bytes) return {};
  DesktopEntry::Programs stored;
  auto records = decode(key, *bytes, context(), &stored);
  if (!records) return {};
  // A program installed, removed or moved since changes which entries GIO accepts and how they start.
  for (const auto& [name, path] : stored)
    if (DesktopEntry::programPath(name) != path) return {};
  *programs = std::move(stored);
  return std::move(*records);
}

bool CatalogueIndex::write(const std::string& file, const DesktopEntry::Programs& programs,
                           const Records& records) {
  if (file.empty()) return false;
  const std::filesystem::path path(file);
  Descriptor folder(openOwnFolder(path.parent_path(), true));
  if (folder.get() < 0) return false;
  const std::string key = folderKey(folder.get(), true);
  if (key.empty()) return false;
  // Another host writing the same index at this moment loses only its own write of a cache.
  return replaceIn(folder.get(), path.filename(), encode(key, context(), programs, records));
}

}  // namespace host
