// Gives InstalledTree: a tree of installed files (an install's DESTDIR, a copy of one moved elsewhere, a
// package unpacked), its programs run as a user runs them, and the list of its files for comparing with a
// package's.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace lj::test {

class InstalledTree {
 public:
  // `root` holds the tree as DESTDIR does: the prefix's folders under it.
  InstalledTree(std::string root, std::string prefix) : root_(std::move(root)), prefix_(std::move(prefix)) {}

  const std::string& root() const { return root_; }
  // A path under the prefix, e.g. "bin/letterjump".
  std::string path(const std::string& relative) const { return root_ + prefix_ + "/" + relative; }

  // Every file and symbolic link of the tree as its absolute path once installed ("/usr/bin/letterjump").
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      if (entry.is_directory() && !entry.is_symlink()) continue;
      std::string installedPath(1, '/');
      installedPath += std::filesystem::relative(entry.path(), root_).string();
      out.insert(std::move(installedPath));
    }
    return out;
  }

  // Runs one of the tree's programs in `workDir` with `env` on top of this process's environment.
  ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}, const std::string& workDir = {}) const {
    std::vector<std::string> argv{path("bin/" + program)};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child(argv, env, workDir);
    return child.started() ? child.finish() : ProcessResult{};
  }

 private:
  std::string root_;
  std::string prefix_;
};

// Copies the tree at `from` to `to` (which must not exist), symbolic links as links and modes kept.
inline bool copyTree(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy(
      from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
  return !ec;
}

}  // namespace lj::test
