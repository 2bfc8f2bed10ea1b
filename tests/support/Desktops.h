// Gives Desktop: what the resident host's end-to-end tests do on a desktop, whatever its display system: the
// display started, the fixture's applications (a ResidentDesktop) where the host's user reads them, the host
// and its commands run in the session with the host's environment, a window of one colour on the screen, the
// screen's pixels, keys typed, the pointer pressed, moved and released, and the display taken away; and what
// tests build on those (the host started and ended, its output read, an application launched with the
// pointer). XvfbDesktop plays it on a virtual X display with xdotool, SwayDesktop on a headless sway run as
// an unprivileged user, with grim, wtype and the virtual pointer.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DumpQueries.h"
#include "HeadlessSway.h"
#include "HostProcess.h"
#include "ResidentFixture.h"
#include "TempDir.h"
// Last: Xlib's macros would otherwise reach into the headers above.
#include "VirtualDisplay.h"

namespace lj::test {

class Desktop {
 public:
  // The colour of the window that showWindow puts on the screen, as a Screenshot gives it.
  static constexpr std::uint32_t kWindowColour = 0x3366cc;
  struct Area {
    int x, y, width, height;
  };

  virtual ~Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Whether the display runs; error() says why not.
  virtual bool ok() const = 0;
  virtual std::string error() const = 0;
  int width() const { return width_; }
  int height() const { return height_; }
  ResidentDesktop& applications() { return *applications_; }

  // The environment changes (in ChildProcess's form) that the host and its commands run with.
  virtual std::vector<std::string> hostEnvironment() const = 0;
  // The host's $XDG_RUNTIME_DIR, where its control socket is.
  virtual std::string runtimeDir() const = 0;
  // `argv` started, or run to its end, in the session as the host's user, with the host's environment.
  virtual std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv) const = 0;
  virtual ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit) const = 0;
  // `work` done in a process of the host's user, whose control socket takes no peer of another user; what
  // it returned, or -1 when it could not be done.
  virtual int asTheHostsUser(const std::function<int()>& work) const { return work(); }

  // Puts a window of `colour` (0xRRGGBB) on the screen, over windowArea(), in place of the one shown before,
  // and waits until it shows.
  virtual bool showWindow(std::uint32_t colour = kWindowColour) = 0;
  virtual Area windowArea() const = 0;
  // A picture of the whole screen; empty when none could be taken.
  virtual Screenshot picture() const = 0;
  // Text typed, one key per character; a key by its name ("Escape", "Return").
  virtual bool type(const std::string& text) = 0;
  virtual bool key(const std::string& name) = 0;
  // The pointer, in the screen's pixels: moved, moved there and its button pressed, its button released.
  virtual bool move(int x, int y) = 0;
  virtual bool press(int x, int y) = 0;
  virtual bool release() = 0;
  // Takes the display away from its clients, as a display server or compositor that dies does.
  virtual void end() = 0;
  // Checks what the display system itself tells of the overlay's window, where it tells anything (a Wayland
  // compositor tells a client nothing of another's surfaces): whether it is shown and, shown, that it covers
  // the screen; waiting up to `wait` for it to be as asked.
  virtual void expectOverlayWindow(bool /*shown*/, std::chrono::milliseconds /*wait*/ = {}) {}

  std::string socket() const { return runtimeDir() + "/letterjump/control"; }
  // A colour as RRGGBB.
  static std::string hex(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb & 0xffffff);
    return text;
  }
  // Waits until a resident host listens, for at most 30 seconds.
  bool waitForSocket() const {
    for (int i = 0; i < 600; ++i) {
      if (std::filesystem::exists(socket())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The resident host started in the session; host() until it is finished.
  void startHost(const std::vector<std::string>& options = {"--resident", "--scale", "1"}) {
    std::vector<std::string> argv{LJ_HOST_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    host_ = start(argv);
    ASSERT_TRUE(host_ && host_->started());
    ASSERT_TRUE(waitForSocket()) << host_->finish(std::chrono::seconds(5)).err;
  }
  ChildProcess& host() { return *host_; }
  // `letterjump` with `options`, run to its end as the host's user.
  ProcessResult command(const std::vector<std::string>& options) const {
    std::vector<std::string> argv{LJ_HOST_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    return run(argv, std::chrono::seconds(60));
  }
  // The trigger of a key binding, to a host that runs: it returns 0 once the overlay is on the screen.
  void trigger() const {
    const auto shown = command({"--trigger", "--no-start"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.err;
  }
  // Ends the host with --quit: the command and the host both end with 0.
  void quit() {
    const auto done = command({"--quit"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    const auto ended = host_->finish(std::chrono::seconds(30));
    EXPECT_EQ(ended.exitStatus, 0) << ended.err;
  }
  // The next line the host printed that holds `text`, for at most 20 seconds.
  std::optional<std::string> hostLineWith(const std::string& text) {
    while (auto line = host_->readLine(std::chrono::seconds(20)))
      if (line->find(text) != std::string::npos) return line;
    return std::nullopt;
  }
  // The launched application's arguments, once it wrote them (at most 20 seconds).
  std::string launchedArguments() const {
    for (int i = 0; i < 400 && applications_->launchedArguments().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return applications_->launchedArguments();
  }

  // Whether the middle of the window shows its colour, that is, nothing lies over it.
  bool windowShows(std::uint32_t colour = kWindowColour) const {
    const Screenshot shot = picture();
    const Area a = windowArea();
    const int x = a.x + a.width / 2, y = a.y + a.height / 2;
    return shot.width > x && shot.height > y && shot.at(x, y) == colour;
  }
  // Waits until it does or does not, as asked, for at most 15 seconds.
  bool waitUntilWindowShows(bool wanted, std::uint32_t colour = kWindowColour) const {
    for (int i = 0; i < 150; ++i) {
      if (windowShows(colour) == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The host run headless on `script` with the same applications, on a screen of this one's size: where the
  // resident host lays out what a test points at.
  HostOutput layout(const std::string& script) const {
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
    return runScript(
        script, {"--catalogue", "xdg", "--screen", size}, scratch_.file("layout"),
        {"XDG_DATA_HOME=" + applications_->root + "/data", "XDG_DATA_DIRS=" + applications_->root + "/empty",
         "XDG_CACHE_HOME=" + scratch_.file("layout-cache"), "DISPLAY", "WAYLAND_DISPLAY"});
  }

  // Launches the fixture's application with the pointer as a user does: a press on its letter, a slide into
  // the letter's list and a lift on it, where the headless layout puts them. The overlay must be shown.
  void launchWithThePointer() {
    auto centre = [](const Json& parent, const Json& view) {
      return std::pair{int(parent["frame"][0].get<double>() + view["center"][0].get<double>()),
                       int(parent["frame"][1].get<double>() + view["center"][1].get<double>())};
    };
    const auto strip = layout("activate\nwait 0.4\ndump\n").dumps();
    ASSERT_FALSE(strip.empty());
    const Json* letters = findInDump(strip.front(), "name", "alphabetPanel");
    ASSERT_TRUE(letters);
    std::pair<int, int> letter{-1, -1};
    for (const auto& e : (*letters)["subviews"])
      if (e.value("class", "") == "LJPanel" && e.value("text", "") == "Z") letter = centre(*letters, e);
    ASSERT_GE(letter.first, 0) << "no letter Z on the strip";
    const auto [zx, zy] = letter;

    const auto opened =
        layout("activate\nwait 0.4\ndown " + std::to_string(zx) + " " + std::to_string(zy) + "\ndump\n")
            .dumps();
    ASSERT_FALSE(opened.empty());
    const Json* list = findInDump(opened.front(), "name", "alphabetPanelSublist");
    ASSERT_TRUE(list);
    const Json* entry = nullptr;
    for (const auto& e : (*list)["subviews"])
      if (!entry && e.value("class", "") == "LJPanel" && !e.value("hidden", true)) entry = &e;
    ASSERT_TRUE(entry) << "the letter's list shows nothing";
    ASSERT_EQ(entry->value("app", ""), ResidentDesktop::kAppId);
    const auto [ax, ay] = centre(*list, *entry);

    ASSERT_TRUE(press(zx, zy));
    ASSERT_TRUE(move((zx + ax) / 2, zy));
    ASSERT_TRUE(move(ax, zy));
    ASSERT_TRUE(move(ax, ay));
    ASSERT_TRUE(release());
  }

 protected:
  Desktop(int width, int height) : width_(width), height_(height) {}

  int width_, height_;
  TempDir scratch_;  // the test's own files: pictures, the headless layout's device root
  std::unique_ptr<ResidentDesktop> applications_;
  std::unique_ptr<ChildProcess> host_;
};

// A virtual X display (Xvfb) whose root shows the old black and white weave, the host run as the tests' own
// user, keys and the pointer from xdotool, the window from xlogo, pictures read through Xlib.
class XvfbDesktop : public Desktop {
 public:
  static constexpr int kWidth = 1024, kHeight = 768;

  // Why the desktop cannot run here (a program missing), or nothing; `window`: showWindow is needed.
  static std::optional<std::string> missing(bool window = false) {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
      if (!onPath(tool)) return std::string(tool) + " is not installed";
    if (window && !onPath("xlogo")) return std::string("xlogo is not installed (x11-apps)");
    return std::nullopt;
  }

  XvfbDesktop() : Desktop(kWidth, kHeight) {
    applications_ = std::make_unique<ResidentDesktop>(scratch_.file("desktop"));
  }
  ~XvfbDesktop() override {
    host_.reset();
    window_.reset();
  }

  bool ok() const override { return !display_.name().empty(); }
  std::string error() const override { return ok() ? "" : "Xvfb did not start"; }
  const std::string& displayName() const { return display_.name(); }
  std::string deviceRoot() const { return scratch_.file("device"); }

  // Nothing of a desktop the tests themselves may run in: its focus tokens would reach what the host starts.
  std::vector<std::string> hostEnvironment() const override {
    auto env = applications_->environment(display_.name());
    env.insert(env.end(),
               {"LETTERJUMP_DEVICE_ROOT=" + deviceRoot(), "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"});
    return env;
  }
  std::string runtimeDir() const override { return applications_->root + "/run"; }
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv) const override {
    return std::make_unique<ChildProcess>(argv, hostEnvironment());
  }
  ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit) const override {
    return runProcess(argv, hostEnvironment(), limit);
  }

  bool showWindow(std::uint32_t rgb = kWindowColour) override {
    const Area a = windowArea();
    const std::string colour = "#" + hex(rgb);
    window_.reset();
    // Drawn in its own background's colour, the logo leaves the window one flat colour.
    window_ = start({"xlogo", "-bg", colour, "-fg", colour, "-bw", "0", "-geometry",
                     std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(a.x) +
                         "+" + std::to_string(a.y)});
    return findVisibleWindows(display_.name(), "--class xlogo") && waitUntilWindowShows(true, rgb);
  }
  // Clear of the middle of the screen, whose weave tells the blur, and of the strip along the left edge.
  Area windowArea() const override { return {600, 440, 400, 300}; }
  Screenshot picture() const override { return Screenshot::of(display_.name()); }

  bool type(const std::string& text) override { return xdotool("type " + text); }
  bool key(const std::string& name) override { return xdotool("key " + name); }
  bool move(int x, int y) override { return xdotool("mousemove " + at(x, y)); }
  bool press(int x, int y) override { return move(x, y) && xdotool("mousedown 1"); }
  bool release() override { return xdotool("mouseup 1"); }
  void end() override { display_.end(); }

  void expectOverlayWindow(bool shown, std::chrono::milliseconds wait = {}) override {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (mapped() != shown && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string info = windowInfo();
    if (!shown) {
      EXPECT_EQ(info.find("Map State: IsViewable"), std::string::npos) << info;
      return;
    }
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left X:  0\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  0\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: " + std::to_string(kWidth) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: " + std::to_string(kHeight) + "\n"), std::string::npos) << info;
  }

  // xdotool with `arguments` on this display; false when it failed.
  bool xdotool(const std::string& arguments) const {
    return commandOutput("DISPLAY=" + display_.name() + " timeout 20 xdotool " + arguments + " 2>&1")
        .has_value();
  }
  // The resident host's window's id, or 0 while there is none.
  unsigned long residentWindow() const {
    auto found =
        commandOutput("DISPLAY=" + display_.name() + " xdotool search --name '^Letterjump$' 2>/dev/null");
    return found && !found->empty() ? std::stoul(*found) : 0;
  }
  // xwininfo's report of the window; empty while there is none.
  std::string windowInfo() const {
    const unsigned long id = residentWindow();
    if (!id) return "";
    return commandOutput("DISPLAY=" + display_.name() + " xwininfo -id " + std::to_string(id)).value_or("");
  }
  bool mapped() const { return windowInfo().find("Map State: IsViewable") != std::string::npos; }
  // Waits until the window is mapped or not, as asked, for at most 15 seconds.
  bool waitMapped(bool wanted) const {
    for (int i = 0; i < 300; ++i) {
      if (mapped() == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

  VirtualDisplay display_{std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", true};
  std::unique_ptr<ChildProcess> window_;
};

// A headless sway run as the session's unprivileged user, who runs the host and its commands too, with the
// applications in that user's home; keys from wtype, the pointer from the virtual pointer, the window from
// the colour window tiled over the whole output, pictures from grim.
class SwayDesktop : public Desktop {
 public:
  static std::optional<std::string> missing() { return HeadlessSway::missing(); }

  SwayDesktop() : Desktop(SwayOptions{}.width, SwayOptions{}.height) {
    if (!sway_.ok()) return;
    applications_ = std::make_unique<ResidentDesktop>(sway_.user().file("home/desktop"));
    sway_.user().giveOwnership(sway_.user().file("home"));
  }
  ~SwayDesktop() override {
    host_.reset();
    window_.reset();
  }

  bool ok() const override { return sway_.ok() && applications_; }
  std::string error() const override { return sway_.error(); }

  std::vector<std::string> hostEnvironment() const override {
    return applications_->sessionEnvironment(sway_.user().file("home"));
  }
  std::string runtimeDir() const override { return sway_.user().runtimeDir(); }
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv) const override {
    return sway_.start(argv, hostEnvironment());
  }
  ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit) const override {
    return sway_.run(argv, hostEnvironment(), limit);
  }
  // In a child process that takes the session user's ids, since the tests' own user (root) is another.
  int asTheHostsUser(const std::function<int()>& work) const override {
    const SessionUser& user = sway_.user();
    if (!user.dropsPrivileges()) return work();
    int result = -1, fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      if (::setgroups(0, nullptr) == 0 && ::setresgid(user.gid(), user.gid(), user.gid()) == 0 &&
          ::setresuid(user.uid(), user.uid(), user.uid()) == 0)
        result = work();
      const bool written = ::write(fds[1], &result, sizeof result) == sizeof result;
      ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    if (child < 0 || ::read(fds[0], &result, sizeof result) != sizeof result) result = -1;
    ::close(fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return result;
  }

  bool showWindow(std::uint32_t rgb = kWindowColour) override {
    window_.reset();
    window_ = sway_.start({LJ_TEST_COLOUR_WINDOW, hex(rgb)});
    const std::string tiled = "shown " + std::to_string(width_) + " " + std::to_string(height_);
    while (auto line = window_->readLine(std::chrono::seconds(20)))
      // A window's first frame callback can come before the compositor draws it.
      if (line->rfind(tiled, 0) == 0) return waitUntilWindowShows(true, rgb);
    return false;
  }
  Area windowArea() const override { return {0, 0, width_, height_}; }
  Screenshot picture() const override {
    Screenshot shot;
    const std::string png = scratch_.file("screen.png");
    if (!sway_.screenshot(png)) return shot;
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
      shot.width = cairo_image_surface_get_width(image);
      shot.height = cairo_image_surface_get_height(image);
      const auto* data = cairo_image_surface_get_data(image);
      const int stride = cairo_image_surface_get_stride(image);
      for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
          shot.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xffffff);
    }
    cairo_surface_destroy(image);
    return shot;
  }

  bool type(const std::string& text) override { return sway_.type({text}); }
  bool key(const std::string& name) override { return sway_.type({"-k", name}); }
  bool move(int x, int y) override { return sway_.pointer("move " + at(x, y)); }
  bool press(int x, int y) override { return sway_.pointer("press " + at(x, y)); }
  bool release() override { return sway_.pointer("release"); }
  // The compositor, for what only a Wayland session's test asks of it (swaymsg).
  HeadlessSway& compositor() { return sway_; }

  // Killed, so that it says nothing to its clients on its way out.
  void end() override {
    if (sway_.compositorPid() <= 0) return;
    ::kill(sway_.compositorPid(), SIGKILL);
    while (sway_.compositorRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

 private:
  static std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

  HeadlessSway sway_;
  std::unique_ptr<ChildProcess> window_;
};

}  // namespace lj::test
