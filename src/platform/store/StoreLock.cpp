/*
 * Takes an exclusive flock on a file beside the store, or records why it could not. The
 * constructor opens or creates that file, then polls until the lock is free or the deadline
 * passes. fd_ is set only once the lock is held, so held() and the destructor rely on it alone.
 */
#include "platform/store/StoreLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/store/AtomicFile.h"

namespace ljp {

StoreLock::StoreLock(const std::string& storePath, std::chrono::milliseconds patience) {
  // The lock sits beside the file the store finally names, so a store reached through a link shares one lock
  // with the same store reached directly.
  const std::string lockPath = AtomicFile::resolveLinks(storePath) + ".lock";
  if (auto error = AtomicFile::makeFolders(AtomicFile::folderOf(lockPath))) {
    error_ = error;
    return;
  }
  int fd = -1;
  // The file may vanish between the two opens (EEXIST, then ENOENT), hence another try.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);
    } else if (errno == EEXIST) {
      fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0 && errno == EACCES) fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } else {
      break;
    }
  }
  if (fd < 0) {
    error_ = {errno, std::generic_category()};
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto pause = std::chrono::milliseconds(1);
  // flock has no timeout, so it is polled, with pauses of 1, 2, 4, 8, 16 and then 20 ms.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    if (reason == EINTR) continue;
    if (reason != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      error_ = {reason == EWOULDBLOCK ? ETIMEDOUT : reason, std::generic_category()};
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  fd_ = fd;
}

// The lock file stays behind: removing it could let two processes lock different files of the same
// name.
StoreLock::~StoreLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace ljp
