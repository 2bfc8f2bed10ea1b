// Gives ResidentDesktop: a desktop of a few applications for the resident host (an xdg data folder of their
// entries and nothing of the machine's), one of them a program that writes down its arguments and its pid
// and then stays running; and the environment that points a host at it, at a runtime folder of its own and
// at a display, or at the runtime folder and the display of a Wayland session.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"

namespace lj::test {

struct ResidentDesktop {
  // The application the tests launch, and the arguments its entry gives it.
  static constexpr const char* kAppId = "zebra-writer";  // the catalogue's identifier: the file id
  static constexpr const char* kAppName = "Zebra Writer";

  explicit ResidentDesktop(const std::string& root) : root(root) {
    namespace fs = std::filesystem;
    const std::string apps = root + "/data/applications";
    fs::create_directories(apps);
    fs::create_directories(root + "/empty");
    fs::create_directories(root + "/run");
    ::chmod((root + "/run").c_str(), 0700);
    program = root + "/zebra-writer";
    // The pid is written first, so that whoever sees the arguments finds the pid whole.
    writeFile(program,
              "#!/bin/sh\n"
              "echo $$ > '" +
                  root +
                  "/pid'\n"
                  "printf '%s\\n' \"$@\" > '" +
                  root +
                  "/args.tmp'\n"
                  "mv '" +
                  root + "/args.tmp' '" + root +
                  "/args'\n"
                  "exec sleep 300\n");
    ::chmod(program.c_str(), 0755);
    auto entry = [&](const std::string& id, const std::string& name, const std::string& exec) {
      writeFile(apps + "/" + id, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    };
    entry(std::string(kAppId) + ".desktop", kAppName, program + " --flag \"two words\"");
    for (const char* name : {"Alpha Notes", "Bravo Mail", "Charlie Maps", "Delta Music", "Echo Files"})
      entry(std::string(name).substr(0, 4) + ".desktop", name, "true");
  }

  // For the host and its commands: the desktop, the runtime folder, the display.
  std::vector<std::string> environment(const std::string& display) const {
    return {"XDG_DATA_HOME=" + root + "/data",
            "XDG_DATA_DIRS=" + root + "/empty",
            "XDG_RUNTIME_DIR=" + root + "/run",
            "DISPLAY=" + display,
            "WAYLAND_DISPLAY=",
            "SDL_VIDEODRIVER=x11"};
  }
  // The same for a host that runs as a Wayland session's user, whose runtime folder and display the session
  // gives: the caches and the device root go in that user's `home`, where the host may write.
  std::vector<std::string> sessionEnvironment(const std::string& home) const {
    return {"XDG_DATA_HOME=" + root + "/data", "XDG_DATA_DIRS=" + root + "/empty",
            "XDG_CACHE_HOME=" + home + "/cache", "LETTERJUMP_DEVICE_ROOT=" + home + "/device", "DISPLAY"};
  }
  std::string socket() const { return root + "/run/letterjump/control"; }
  // Waits until a resident host listens, for at most 30 seconds.
  bool waitForSocket() const {
    for (int i = 0; i < 600; ++i) {
      if (std::filesystem::exists(socket())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // What the launched application was given, one argument a line; empty until it ran.
  std::string launchedArguments() const {
    std::error_code ec;
    return std::filesystem::exists(root + "/args", ec) ? readFile(root + "/args") : "";
  }
  pid_t launchedPid() const {
    std::error_code ec;
    return std::filesystem::exists(root + "/pid", ec) ? std::atoi(readFile(root + "/pid").c_str()) : 0;
  }

  std::string root;
  std::string program;
};

}  // namespace lj::test
