// The host program (`letterjump-host`, which users run through `letterjump`): loads the launcher module and
// runs it headless from a script, in a window, or resident on the display.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "Host.h"
#include "base/HeapPages.h"
#include "base/LeakSuppressions.h"
#include "cli/Options.h"
#include "demo/HeadlessDemo.h"
#include "render/Renderer.h"
#include "resident/ControlCommand.h"
#include "resident/Resident.h"
#include "script/Script.h"
#include "window/Interactive.h"

namespace host {
namespace {

// A headless run whose output could not all be written ends with status 1, whatever else happened.
int withOutputChecked(int status) {
  const std::string failure = Host::outputFailure();
  if (failure.empty() || status == 1) return status;
  std::cerr << "letterjump: cannot write " << failure << std::endl;
  return 1;
}

int run(const std::vector<std::string>& args) {
  Options options;
  std::string error;
  if (!Options::parse(args, &options, &error)) {
    std::cerr << "letterjump: " << error << "\n" << Options::usage();
    return 2;
  }
  if (options.help) {
    std::cout << Options::usage();
    return 0;
  }
  if (options.version) {
    std::cout << "letterjump " LJ_VERSION "\n";
    return 0;
  }

  if (options.command != Options::Command::None) return runControlCommand(options, args);
  if (options.resident) return runResident(options);

  int scriptFd = -1;
  if (options.script != "-") {
    scriptFd = ::open(options.script.c_str(), O_RDONLY | O_CLOEXEC);
    if (scriptFd < 0) {
      std::cerr << "letterjump: option --script: cannot read " << options.script << ": "
                << std::strerror(errno) << "\n";
      return 2;
    }
  }

  Host host(options);
  installSnapshotProvider();
  if (!host.start(&error)) {
    std::cerr << "letterjump: " << error << "\n";
    return 2;
  }

  Script script(host);
  // A render line without a scale draws at the --scale the window uses.
  const Script::RenderFunction render = [defaultScale = options.scale](const std::string& file, double scale,
                                                                       std::string* error) {
    return renderPngAtScale(file, scale > 0 ? scale : defaultScale, error);
  };
  script.setRenderFunction(render);
  if (options.headless) {
    LineReader lines(scriptFd >= 0 ? scriptFd : STDIN_FILENO);
    return withOutputChecked(script.run(lines, std::cerr));
  }

  // A window or the demo: a script file named on the command line runs first, standard input is left alone.
  if (scriptFd >= 0) {
    LineReader lines(scriptFd);
    int status = script.run(lines, std::cerr);
    if (status != 0) return status;
  }
  if (options.demo) return withOutputChecked(runHeadlessDemo(script, render, *options.demo, std::cerr));

  InteractiveOptions window;
  window.windowScale = options.scale;
  window.orientation = host.orientation();
  window.setOrientation = [&host](long orientation) { host.setOrientation(orientation); };
  // Escape that the launcher does not take closes the card of an application a launch opened.
  window.closeLaunchedApp = [&host] {
    if (!host.homeScreen().card()) return false;
    host.homeScreen().closeCard();
    return true;
  };
  // Launches that failed later are told, and shown on the home screen, at every turn.
  window.poll = [&host] { return host.collectLaunches(false); };
  return runInteractive(window);
}

}  // namespace
}  // namespace host

extern "C" const char* __lsan_default_suppressions() {
  return host::kLeakSuppressions;
}

int main(int argc, char** argv) {
  host::restoreCallerTunables();
  return host::run(std::vector<std::string>(argv + 1, argv + argc));
}
