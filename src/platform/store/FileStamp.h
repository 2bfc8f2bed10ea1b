// What tells one version of a file from another without reading it, for caches that must notice a change. A
// replacement by rename changes the inode; a rewrite in place changes the size or the modification and
// status-change times (the latter also moves when a writer sets the modification time back). Whether the path
// is a folder comes with it, since a cache of files must refuse one.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace ljp {

struct FileStamp {
  std::uint64_t device{};
  std::uint64_t inode{};
  std::int64_t size{};
  std::int64_t modifiedNs{};
  std::int64_t changedNs{};
  bool folder{};

  static FileStamp of(const struct stat& st) {
    auto ns = [](const timespec& t) {
      return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return {static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            ns(st.st_mtim),
            ns(st.st_ctim),
            S_ISDIR(st.st_mode)};
  }

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace ljp
