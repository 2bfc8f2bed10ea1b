/*
 * Resolves a system path to a file on this machine: an exact override wins, otherwise the path is
 * appended to the device root. The root is worked out from the environment on each call, so
 * nothing is cached. One mutex guards the override table and is released before the environment is
 * read.
 */
#include "platform/base/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace ljp {

namespace {

std::mutex gMutex;
std::map<std::string, std::string> gOverrides;

// Unset and empty variables both give an empty string, so either falls through to the next choice.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string homeFolder() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

}  // namespace

std::string Paths::deviceRoot() {
  std::string root = environment("LETTERJUMP_DEVICE_ROOT");
  if (root.empty()) {
    // A relative XDG_DATA_HOME is invalid and is to be ignored.
    const std::string data = environment("XDG_DATA_HOME");
    if (!data.empty() && data.front() == '/') {
      root = data + "/letterjump/device";
    } else {
      root = homeFolder() + "/.local/share/letterjump/device";
    }
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string Paths::map(const std::string& systemPath) {
  {
    std::lock_guard lock(gMutex);
    if (auto it = gOverrides.find(systemPath); it != gOverrides.end()) return it->second;
  }
  std::string root = deviceRoot();
  // An empty prefix avoids a double slash: with root "/", "/a/b" stays "/a/b", and "a/b" becomes
  // "/a/b".
  if (root == "/") root.clear();
  if (systemPath.empty() || systemPath.front() != '/') root += '/';
  return root + systemPath;
}

void Paths::setOverride(const std::string& systemPath, std::optional<std::string> file) {
  std::lock_guard lock(gMutex);
  if (file) {
    gOverrides[systemPath] = std::move(*file);
  } else {
    gOverrides.erase(systemPath);
  }
}

void Paths::clearOverridesForTesting() {
  std::lock_guard lock(gMutex);
  gOverrides.clear();
}

}  // namespace ljp
