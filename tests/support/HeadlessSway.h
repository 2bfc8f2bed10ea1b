// Gives HeadlessSway: Debian's sway run without a screen or input devices (wlroots' headless back-end and
// software renderer) as an unprivileged user, on one output of a known size, with a keyboard and a pointer of
// the test's own on its seat, and what a test does with it: pictures of the output (grim), keys (wtype),
// pointer moves and drags (the test's virtual pointer), and sway's own commands (swaymsg).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "WaylandSession.h"

namespace lj::test {

struct SwayOptions {
  int width{1280}, height{720};  // the output's, in pixels
  int scale{1};
  std::string config;  // more lines for sway's configuration
};

class HeadlessSway : public WaylandSession {
 public:
  // The output's name on wlroots' headless back-end; more made with `swaymsg create_output` count on.
  static constexpr const char* kOutput = "HEADLESS-1";

  // Why a session cannot run here (a program missing), or nothing.
  static std::optional<std::string> missing() {
    for (const char* program : {"sway", "swaymsg", "grim", "wtype", "setpriv"})
      if (!SessionUser::installed(program))
        return std::string(program) + " is not installed (scripts/bootstrap installs it)";
    return std::nullopt;
  }

  explicit HeadlessSway(const SwayOptions& options = {}) : options_(options) {
    if (!error_.empty()) return;
    const std::string config = user_.file("sway.config");
    user_.writeFile(config, "output " + std::string(kOutput) + " resolution " +
                                std::to_string(options.width) + "x" + std::to_string(options.height) +
                                " position 0 0 scale " + std::to_string(options.scale) +
                                "\n"
                                "default_border none\n"
                                "default_floating_border none\n"
                                "xwayland disable\n"
                                "focus_follows_mouse no\n" +
                                options.config + "\n");
    launch({"sway", "--config", config},
           environment({"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"}),
           std::chrono::seconds(20));
    if (!ok()) return;
    // Its IPC socket, named after its process, once it answers for the output.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && swaySocket_.empty()) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(user_.runtimeDir(), ec)) {
        const std::string name = entry.path().filename();
        if (name.rfind("sway-ipc.", 0) == 0 && entry.is_socket(ec)) swaySocket_ = entry.path();
      }
      if (swaySocket_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (swaySocket_.empty()) {
      fail("sway made no IPC socket");
      return;
    }
    ProcessResult outputs = swaymsg({"-t", "get_outputs", "--raw"});
    if (outputs.exitStatus != 0 || outputs.out.find(kOutput) == std::string::npos) {
      fail("sway does not report its output: " + outputs.out + outputs.err);
      return;
    }
    // A seat of a real desktop has a keyboard all along: without one, a client would bind the keyboard only
    // once wtype's appears, and lose the first keys while it does. wtype sleeping for an hour is that
    // keyboard.
    keyboard_ = start({"wtype", "-s", "3600000"});
  }
  ~HeadlessSway() override {
    pointer_.reset();
    keyboard_.reset();
    stop();
  }

  const std::string& swaySocket() const { return swaySocket_; }
  const SwayOptions& options() const { return options_; }

  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const override {
    std::vector<std::string> env =
        WaylandSession::environment({swaySocket_.empty() ? "SWAYSOCK" : "SWAYSOCK=" + swaySocket_});
    for (const auto& change : extra) set(env, change);
    return env;
  }

  ProcessResult swaymsg(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"swaymsg"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {}, std::chrono::seconds(20));
  }

  // A picture of an output (the first by default) as a PNG file at `png`, which the session's user writes
  // into its own folder first; false when grim failed.
  bool screenshot(const std::string& png, const std::string& output = kOutput) const {
    const std::string made = user_.file("home/screenshot.png");
    if (run({"grim", "-o", output, made}, {}, std::chrono::seconds(20)).exitStatus != 0) return false;
    std::error_code ec;
    std::filesystem::copy_file(made, png, std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::remove(made, ec);
    return !ec;
  }

  // Types `text` on the keyboard (wtype's arguments: text, or "-k", "Return" for a named key, and so on).
  bool type(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"wtype"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {}, std::chrono::seconds(20)).exitStatus == 0;
  }

  // One command of the virtual pointer ("move X Y", "press X Y", "release", "click X Y",
  // "drag X1 Y1 X2 Y2 --steps N"), in the output's logical pixels; false when the pointer refused it. The
  // pointer is made at the first command and stays on the seat, as a mouse would.
  bool pointer(const std::string& command, const std::string& pointerProgram = defaultPointerProgram()) {
    if (!pointer_) {
      pointer_ = start({pointerProgram, "serve"});
      auto ready = pointer_->readLine(std::chrono::seconds(20));
      if (!ready || ready->rfind("ready", 0) != 0) {
        pointer_.reset();
        return false;
      }
    }
    pointer_->send(command + "\n");
    auto answer = pointer_->readLine(std::chrono::seconds(60));
    return answer && *answer == "ok";
  }

 private:
  static std::string defaultPointerProgram() {
#ifdef LJ_TEST_POINTER
    return LJ_TEST_POINTER;
#else
    return "lj-test-pointer";
#endif
  }

  SwayOptions options_;
  std::string swaySocket_;
  std::unique_ptr<ChildProcess> keyboard_, pointer_;
};

}  // namespace lj::test
