// The home-screen host: loads the launcher module and runs it headless from a script or in a window.
#include <fstream>
#include <iostream>

#include "Host.h"
#include "LeakSuppressions.h"
#include "render/Renderer.h"
#include "script/Options.h"
#include "script/Script.h"
#include "window/Interactive.h"

namespace {

int run(const std::vector<std::string>& args) {
  Options options;
  std::string error;
  if (!Options::parse(args, &options, &error)) {
    std::cerr << "letterjump: " << error << "\n" << Options::usage();
    return 2;
  }
  if (options.help) {
    std::cerr << Options::usage();
    return 0;
  }

  std::ifstream scriptFile;
  if (options.script != "-") {
    scriptFile.open(options.script);
    if (!scriptFile) {
      std::cerr << "letterjump: option --script: cannot read " << options.script << "\n";
      return 2;
    }
  }

  Host host(options);
  host::installSnapshotProvider();
  if (!host.start(&error)) {
    std::cerr << "letterjump: " << error << "\n";
    return 2;
  }

  Script script(host);
  script.setRenderFunction([](const std::string& file, double scale, std::string* error) {
    return host::renderPngAtScale(file, scale > 0 ? scale : host::kRenderScale, error);
  });
  if (options.headless) return script.run(options.script == "-" ? std::cin : scriptFile, std::cerr);

  // A window of its own: a script file named on the command line runs first, standard input is left alone.
  if (scriptFile.is_open()) {
    int status = script.run(scriptFile, std::cerr);
    if (status != 0) return status;
  }
  return host::runInteractive(host::InteractiveOptions{});
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
  return kLeakSuppressions;
}

int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
