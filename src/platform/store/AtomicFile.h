// A file read whole without blocking, and replaced whole atomically and durably: a reader, or the disk after
// a crash at any moment, holds either the old bytes or the new ones, never a mix.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace ljp {

class FlushBehind;

class AtomicFile {
 public:
  // The system calls of a write, in order. A test hook sees each one before it is made.
  enum class Step { Resolve, MakeFolders, Stat, Open, Write, Chmod, Sync, Close, Rename, SyncFolder };
  // Called before each step; a non-zero code fails that step with it, as the system would.
  using StepHook = std::function<std::error_code(Step)>;

  // Writes `bytes` to a temporary file beside the target, flushes it, renames it over the target and flushes
  // the folder. A path that is a symbolic link is written through: its final target is replaced in the
  // target's own folder and the link stays. The file keeps its permission bits (0644 when new). On failure
  // the temporary is removed and the old file stays whole. With a FlushBehind installed, the write returns
  // once the new file is flushed and in place, and the folder's flush and the old file's release are left
  // to it.
  static std::error_code write(const std::string& path, std::string_view bytes);

  // Where the writes that follow leave their last steps (nullptr: each write finishes them itself). The
  // installer says when they must be done (FlushBehind::settle).
  static void setFlushBehind(std::shared_ptr<FlushBehind> flusher);

  // Reads a regular file (or a link to one) whole, opened without blocking so that a FIFO or a device in its
  // place cannot hang the caller. Errors: ENOENT missing, EINVAL not a regular file, EFBIG over `maxBytes`,
  // else the system's reason. `info`, when given, receives the file's status as it was read.
  static std::error_code read(const std::string& path, std::size_t maxBytes, std::string& out,
                              struct stat* info = nullptr);

  // Removes temporaries that earlier writes of `path` left behind (a writer killed midway). Only for a caller
  // that knows no other writer of the same path is running, such as one holding the path's StoreLock.
  static void removeStaleTemporaries(const std::string& path);

  // The file a path finally names once symbolic links are followed (the path itself when it is none).
  static std::string resolveLinks(const std::string& path);
  static std::string folderOf(const std::string& path);
  // Creates the folder and any missing parents (0755).
  static std::error_code makeFolders(const std::string& folder);

  static const char* stepName(Step step);
  static void setStepHookForTesting(StepHook hook);
};

}  // namespace ljp
