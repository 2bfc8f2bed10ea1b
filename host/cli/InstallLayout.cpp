#include "cli/InstallLayout.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <vector>

namespace host {

namespace {

namespace fs = std::filesystem;

// The folder of the running program, or an empty path where the system does not say.
fs::path programFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

// The installed tree's bin/ as seen from a program in `folder`: the folder itself, or, for a program that
// lies in the install's libexec/letterjump/ (the host), the bin/ of the same prefix. Which one is told by the
// folder's own name, never by looking outside the tree.
fs::path installedBinFolder(const fs::path& folder) {
  const fs::path bin = (folder / LJ_INSTALLED_BIN_FROM_LIBEXEC).lexically_normal();
  const fs::path libexec = (bin / LJ_INSTALLED_LIBEXEC_DIR).lexically_normal();
  return libexec == folder.lexically_normal() ? bin : folder;
}

// The first candidate that `usable` accepts, else the first of them: `installed` taken from the installed
// tree's bin/, then `built` from the program's own folder.
template <typename Test>
std::string firstUsable(std::initializer_list<const char*> installed,
                        std::initializer_list<const char*> built, Test usable) {
  const fs::path folder = programFolder();
  if (folder.empty()) return {};
  const fs::path bin = installedBinFolder(folder);
  std::vector<fs::path> candidates;
  for (const char* relative : installed) candidates.push_back((bin / relative).lexically_normal());
  for (const char* relative : built) candidates.push_back((folder / relative).lexically_normal());
  for (const fs::path& candidate : candidates)
    if (usable(candidate)) return candidate.string();
  return candidates.front().string();
}

}  // namespace

std::string defaultModulesFolder() {
  return firstUsable({LJ_INSTALLED_MODULES_DIR}, {LJ_BUILD_MODULES_DIR}, [](const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
  });
}

namespace {

// As installed, else as built: beside the program, or one folder up for the test programs, which are built in
// a folder of their own.
std::string libexecProgram(const char* installed, const char* built) {
  const std::string up = std::string("../") + built;
  // Whether exec would run it: the effective user's rights, as exec checks them, not the real user's.
  return firstUsable({installed}, {built, up.c_str()}, [](const fs::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
  });
}

}  // namespace

std::string defaultHostProgram() {
  return libexecProgram(LJ_INSTALLED_LIBEXEC_DIR "/letterjump-host", "letterjump-host");
}

std::string defaultStartServiceProgram() {
  return libexecProgram(LJ_INSTALLED_LIBEXEC_DIR "/letterjump-start", "letterjump-start");
}

std::string defaultIconServiceProgram() {
  return libexecProgram(LJ_INSTALLED_LIBEXEC_DIR "/letterjump-icons", "letterjump-icons");
}

}  // namespace host
