#include "platform/store/UserDefaults.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>

#include "platform/base/Paths.h"
#include "platform/store/FileStamp.h"

namespace ljp {

namespace {

struct DomainValues {
  std::string file;
  FileStamp identity;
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
  const FileStamp identity = FileStamp::of(st);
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

std::uint64_t UserDefaults::fileReadCountForTesting() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  return c.reads;
}

}  // namespace ljp
