// Where the system's absolute paths live on this machine. As a phone simulator keeps a device's files, they
// sit under a device root folder: $LETTERJUMP_DEVICE_ROOT, else $XDG_DATA_HOME/letterjump/device, else
// ~/.local/share/letterjump/device. Single paths can be overridden (the host's --prefs).
#pragma once

#include <optional>
#include <string>

namespace ljp {

class Paths {
 public:
  static std::string deviceRoot();
  // The file that stands for the system path `systemPath`.
  static std::string map(const std::string& systemPath);
  // Makes `systemPath` map to `file` from now on; nullopt removes the override.
  static void setOverride(const std::string& systemPath, std::optional<std::string> file);
  static void clearOverridesForTesting();
};

}  // namespace ljp
