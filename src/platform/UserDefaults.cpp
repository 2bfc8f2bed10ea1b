#include "platform/UserDefaults.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>

#include "platform/Paths.h"

namespace ljp {

namespace {

// What tells one version of a file from another without reading it. A replacement by rename changes the
// inode; a rewrite in place changes the size or the modification and change times.
struct FileIdentity {
  dev_t device{};
  ino_t inode{};
  off_t size{};
  timespec modified{};
  timespec changed{};

  explicit FileIdentity(const struct stat& st)
      : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim) {}

  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
  }
};

struct DomainValues {
  std::string file;
  FileIdentity identity;
  std::optional<PlistDictionary> values;  // nullopt: the file could not be read as a dictionary
};

// One cache for the whole process, as every defaults object speaks for the same files.
struct Cache {
  std::mutex mutex;
  std::map<std::string, DomainValues> domains;
  std::uint64_t reads{0};
};

Cache& cache() {
  static Cache instance;
  return instance;
}

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
  static UserDefaults instance;
  return instance;
}

UserDefaults::UserDefaults(std::string suiteName) : suiteName_(std::move(suiteName)) {}

PlistPtr UserDefaults::objectForKeyInDomain(const std::u16string& key, const std::string& domain) {
  const std::string file = Paths::map(pathForDomain(domain));
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    c.domains.erase(domain);
    return nullptr;
  }
  // The identity is taken before the read: should the file change during it, the next lookup sees a
  // different identity and reads again.
  const FileIdentity identity(st);
  auto it = c.domains.find(domain);
  if (it == c.domains.end() || it->second.file != file || !(it->second.identity == identity)) {
    ++c.reads;
    DomainValues fresh{file, identity, PropertyListFile::readDictionary(file)};
    it = c.domains.insert_or_assign(domain, std::move(fresh)).first;
  }
  return it->second.values ? it->second.values->get(key) : nullptr;
}

bool UserDefaults::synchronize() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (suiteName_.empty()) {
    c.domains.clear();
  } else {
    c.domains.erase(suiteName_);
  }
  return true;
}

std::string UserDefaults::pathForDomain(const std::string& domain) {
  return "/var/mobile/Library/Preferences/" + domain + ".plist";
}

std::uint64_t UserDefaults::fileReadCount() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  return c.reads;
}

}  // namespace ljp
