/*
 * Replaces files whole through a temporary and a rename, and reads them whole under a size cap. A
 * write resolves links, makes the folder, picks the mode, fills and flushes a temporary, then
 * renames it over the target. The folder's flush and the old file's close form a last task, run
 * inline or handed to the installed FlushBehind. The step hook and the flusher are shared by the
 * whole process, each behind its own mutex and copied out before use.
 */
#include "platform/store/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <mutex>
#include <vector>

#include "platform/store/FlushBehind.h"

namespace ljp {

namespace {

std::mutex gHookMutex;
AtomicFile::StepHook gHook;

std::mutex gFlushBehindMutex;
std::shared_ptr<FlushBehind> gFlushBehind;

// The shared copy keeps a flusher that is replaced during a write alive until that write has
// handed over its task.
std::shared_ptr<FlushBehind> installedFlushBehind() {
  std::lock_guard lock(gFlushBehindMutex);
  return gFlushBehind;
}

std::error_code systemError(int code) {
  return {code, std::generic_category()};
}

std::error_code lastError() {
  // A code of 0 would read as success, so a failure that left errno at 0 is reported as EIO.
  return systemError(errno != 0 ? errno : EIO);
}

// Asks the test hook, if any, whether this step is to fail.
std::error_code hooked(AtomicFile::Step step) {
  AtomicFile::StepHook hook;
  {
    // Copied under the lock and called outside it, so a hook may itself install another hook
    // without deadlock.
    std::lock_guard lock(gHookMutex);
    hook = gHook;
  }
  return hook ? hook(step) : std::error_code{};
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkostemp's pattern: the temporaries of "store.plist" are ".store.plist.XXXXXX".
constexpr std::size_t kRandomPart = 6;

bool isTemporaryOf(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  // For "store.plist" the prefix ".store.plist." has 13 characters, so only names of exactly 19
  // can match; ".store.plist.bak", with 16, is left alone.
  if (entry.size() != prefix.size() + kRandomPart || entry.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  }
  return true;
}

}  // namespace

std::string AtomicFile::folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::error_code AtomicFile::makeFolders(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::error_code{} : systemError(ENOTDIR);
  if (errno != ENOENT) return lastError();
  const std::string parent = folderOf(folder);
  // folderOf gives "/" and "." back unchanged, which ends the recursion.
  if (parent != folder) {
    if (auto error = makeFolders(parent)) return error;
  }
  // Another writer may create the folder between the stat and this call, so EEXIST counts as
  // success.
  if (::mkdir(folder.c_str(), 0755) != 0) return errno == EEXIST ? std::error_code{} : lastError();
  ::chmod(folder.c_str(), 0755);  // whatever the umask
  return {};
}

std::string AtomicFile::resolveLinks(const std::string& path) {
  std::string current = path;
  // As many hops as the system itself follows; a loop ends here and fails later at the write.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    // A path that does not exist yet is returned as it is, so a dangling link resolves to the file
    // it names and a write creates that file.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(current.c_str(), target.data(), PATH_MAX);
    if (n <= 0) return current;
    std::string next(target.data(), static_cast<std::size_t>(n));
    // A relative target counts from the link's own folder: "/a/link" pointing at "b/c" becomes
    // "/a/b/c".
    current = next.front() == '/' ? next : folderOf(current) + "/" + next;
  }
  return current;
}

std::error_code AtomicFile::read(const std::string& path, std::size_t maxBytes, std::string& out,
                                 struct stat* info) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return lastError();
  std::error_code error;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = lastError();
  } else if (!S_ISREG(st.st_mode)) {
    error = systemError(EINVAL);
  } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    error = systemError(EFBIG);
  } else {
    // The size is only a hint: the file may grow meanwhile, and must still stay under the cap.
    char chunk[16384];
    while (true) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = lastError();
        break;
      }
      if (n == 0) break;
      // Checked before appending, so `out` never holds more than `maxBytes`.
      if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
        error = systemError(EFBIG);
        break;
      }
      out.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (error) out.clear();
  if (!error && info) *info = st;
  return error;
}

void AtomicFile::removeStaleTemporaries(const std::string& path) {
  const std::string target = resolveLinks(path);
  const std::string folder = folderOf(target), name = nameOf(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    if (isTemporaryOf(entry->d_name, name)) stale.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // Deleted only once the listing is done, because POSIX leaves open what readdir returns for
  // entries removed during the walk.
  for (const auto& entry : stale) ::unlink((folder + "/" + entry).c_str());
}

std::error_code AtomicFile::write(const std::string& path, std::string_view bytes) {
  if (auto error = hooked(Step::Resolve)) return error;
  const std::string target = resolveLinks(path);
  const std::string folder = folderOf(target);
  if (auto error = hooked(Step::MakeFolders)) return error;
  if (auto error = makeFolders(folder)) return error;

  if (auto error = hooked(Step::Stat)) return error;
  mode_t mode = 0644;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  // It sits in the target's own folder because a rename cannot cross file systems. mkostemp fills
  // in the six X's in place, so the string then holds the real name.
  std::string temporary = folder + "/." + nameOf(target) + ".XXXXXX";
  if (auto error = hooked(Step::Open)) return error;
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return lastError();
  int previous = -1;  // the old file, held open when a flusher is to free its blocks
  // Captures by reference, so it sees both descriptors as they stand when a step fails; -1 means
  // there is nothing to close.
  auto fail = [&](std::error_code error) {
    if (fd >= 0) ::close(fd);
    if (previous >= 0) ::close(previous);
    ::unlink(temporary.c_str());
    return error;
  };

  std::size_t written = 0;
  while (written < bytes.size()) {
    if (auto error = hooked(Step::Write)) return fail(error);
    // A call may take fewer bytes than asked, so the loop goes on from `written`. Empty `bytes`
    // skips the loop and the target becomes an empty file.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n == 0 ? systemError(ENOSPC) : lastError());
    written += static_cast<std::size_t>(n);
  }
  // mkstemp makes the file 0600; the file keeps the bits it had, whatever the umask.
  if (auto error = hooked(Step::Chmod)) return fail(error);
  if (::fchmod(fd, mode) != 0) return fail(lastError());
  if (auto error = hooked(Step::Sync)) return fail(error);
  // Must come before the rename, or a crash could leave the target's name on a file whose bytes
  // never reached the disk.
  if (::fsync(fd) != 0) return fail(lastError());
  if (auto error = hooked(Step::Close)) return fail(error);
  const int closing = fd;
  // Cleared first so that `fail` cannot close the same number twice; by then another thread could
  // have been given it.
  fd = -1;
  if (::close(closing) != 0) return fail(lastError());
  // Left to a flusher, the old file's blocks are freed at its last close, there and not in the rename.
  const auto behind = installedFlushBehind();
  // On a first write there is no old file: the open fails, `previous` stays -1 and the write goes
  // on.
  if (behind) previous = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (auto error = hooked(Step::Rename)) return fail(error);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(lastError());

  // The new file is in place now; a folder that cannot be flushed (some file systems refuse) leaves it so.
  auto finish = [folder, previous] {
    // This may run after the write has returned, hence the captures by value. An error from the
    // hook only skips the flush and is not reported.
    if (!hooked(Step::SyncFolder)) {
      const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
      }
    }
    if (previous >= 0) ::close(previous);
  };
  if (behind)
    behind->post(std::move(finish));
  else
    finish();
  return {};
}

void AtomicFile::setFlushBehind(std::shared_ptr<FlushBehind> flusher) {
  // If this drops the last reference to the old flusher, its destructor finishes the queued tasks
  // here, so the call may wait for the disk.
  std::lock_guard lock(gFlushBehindMutex);
  gFlushBehind = std::move(flusher);
}

const char* AtomicFile::stepName(Step step) {
  switch (step) {
    case Step::Resolve:
      return "resolve";
    case Step::MakeFolders:
      return "make folders";
    case Step::Stat:
      return "stat";
    case Step::Open:
      return "open";
    case Step::Write:
      return "write";
    case Step::Chmod:
      return "chmod";
    case Step::Sync:
      return "fsync";
    case Step::Close:
      return "close";
    case Step::Rename:
      return "rename";
    case Step::SyncFolder:
      return "fsync folder";
  }
  return "?";
}

void AtomicFile::setStepHookForTesting(StepHook hook) {
  std::lock_guard lock(gHookMutex);
  gHook = std::move(hook);
}

}  // namespace ljp
