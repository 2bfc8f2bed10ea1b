#include "InstallLayout.h"

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace host {

namespace {

namespace fs = std::filesystem;

// The folder of the running program, or an empty path where the system does not say.
fs::path programFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

// The first of `relatives`, taken from the program's folder, that `usable` accepts, else the first of them.
template <typename Test>
std::string firstUsable(std::initializer_list<const char*> relatives, Test usable) {
  const fs::path folder = programFolder();
  if (folder.empty()) return {};
  for (const char* relative : relatives) {
    const fs::path candidate = (folder / relative).lexically_normal();
    if (usable(candidate)) return candidate.string();
  }
  return (folder / *relatives.begin()).lexically_normal().string();
}

}  // namespace

std::string defaultModulesFolder() {
  return firstUsable({LJ_INSTALLED_MODULES_DIR, LJ_BUILD_MODULES_DIR}, [](const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
  });
}

namespace {

// As installed, else as built: beside the program, or one folder up for the test programs, which are built in
// a folder of their own.
std::string libexecProgram(const char* installed, const char* built) {
  const std::string up = std::string("../") + built;
  return firstUsable({installed, built, up.c_str()},
                     [](const fs::path& path) { return ::access(path.c_str(), X_OK) == 0; });
}

}  // namespace

std::string defaultStartServiceProgram() {
  return libexecProgram(LJ_INSTALLED_LIBEXEC_DIR "/letterjump-start", "letterjump-start");
}

std::string defaultIconServiceProgram() {
  return libexecProgram(LJ_INSTALLED_LIBEXEC_DIR "/letterjump-icons", "letterjump-icons");
}

}  // namespace host
