// Gives VirtualDisplay, an X server without a screen (Xvfb) on a display number it picks itself, which can be
// ended on purpose to take the display away from its clients; Screenshot, the pixels of an X window read
// through Xlib (loaded at run time, so tests need not link it); commandOutput, a shell command's output; and
// findVisibleWindows, the windows xdotool finds.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros would otherwise reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace lj::test {

inline bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A command's standard output, or nothing when it failed.
inline std::optional<std::string> commandOutput(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 512> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// The ids of the visible windows on `display` that xdotool's `match` (such as --name '^Letterjump$') finds,
// one a line, once there is one, or nothing after `seconds`. xdotool's own wait ends at the first X error,
// which a window that goes away while it looks at the others gives it, so it is asked again until the time is
// up.
inline std::optional<std::string> findVisibleWindows(const std::string& display, const std::string& match,
                                                     int seconds = 20) {
  for (int tries = seconds * 4; tries > 0; --tries) {
    auto found = commandOutput("DISPLAY=" + display + " timeout " + std::to_string(seconds) +
                               " xdotool search --sync --onlyvisible " + match + " 2>/dev/null");
    if (found && !found->empty()) return found;
    ::usleep(250'000);
  }
  return std::nullopt;
}

class VirtualDisplay {
 public:
  // `screen` as Xvfb takes it: WIDTHxHEIGHTxDEPTH. `retro`: the root window shows the old black and white
  // weave instead of plain black, so that a picture of it has something in it.
  explicit VirtualDisplay(const std::string& screen = "1024x768x24", bool retro = false) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
    if (retro) args.push_back("-retro");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Xvfb writes its display number and a newline once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) == 1 &&
           ::read(fds[0], &c, 1) == 1)
      number += c;
    if (number.find('\n') != std::string::npos)
      name_.append(":").append(std::to_string(std::atoi(number.c_str())));
    ::close(fds[0]);
  }
  ~VirtualDisplay() { end(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }
  // Ends the X server: its clients lose the display.
  void end() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_{-1};
  std::string name_;
};

struct Screenshot {
  int width{0}, height{0};
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }

  // The window's pixels; the root window (0) for the whole screen.
  static Screenshot of(const std::string& display, unsigned long window = 0) {
    Screenshot shot;
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return shot;
    auto open = reinterpret_cast<Display* (*)(const char*)>(::dlsym(xlib, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(Display*)>(::dlsym(xlib, "XCloseDisplay"));
    auto root = reinterpret_cast<Window (*)(Display*)>(::dlsym(xlib, "XDefaultRootWindow"));
    auto attributes = reinterpret_cast<int (*)(Display*, Window, XWindowAttributes*)>(
        ::dlsym(xlib, "XGetWindowAttributes"));
    auto image =
        reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
            ::dlsym(xlib, "XGetImage"));
    Display* dpy = open && close && root && attributes && image ? open(display.c_str()) : nullptr;
    XWindowAttributes a{};
    if (dpy && window == 0) window = root(dpy);
    if (dpy && attributes(dpy, window, &a)) {
      if (XImage* img = image(dpy, window, 0, 0, a.width, a.height, ~0UL, ZPixmap)) {
        shot.width = a.width;
        shot.height = a.height;
        for (int y = 0; y < a.height; ++y)
          for (int x = 0; x < a.width; ++x) shot.pixels.push_back(XGetPixel(img, x, y) & 0xffffff);
        XDestroyImage(img);
      }
    }
    if (dpy) close(dpy);
    ::dlclose(xlib);
    return shot;
  }
};

}  // namespace lj::test
