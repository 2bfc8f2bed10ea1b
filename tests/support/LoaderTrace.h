// Gives runTracingLibraries: a program run to its end while the dynamic loader writes down every shared
// library it starts in that process, whether linked or opened later, and across an exec into another program.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace lj::test {

struct TracedRun {
  ProcessResult result;
  std::vector<std::string> libraries;  // the paths of the libraries the loader initialised, in order
};

// Runs `argv` as runProcess does, with the loader's LD_DEBUG trace written to files of a temporary folder.
inline TracedRun runTracingLibraries(const std::vector<std::string>& argv,
                                     std::vector<std::string> env = {}) {
  TracedRun run;
  TempDir traces;
  if (!traces.ok()) return run;
  env.push_back("LD_DEBUG=libs");
  env.push_back("LD_DEBUG_OUTPUT=" + traces.file("ld"));
  run.result = runProcess(argv, env);
  // One file per process, named ld.PID; each initialised library is a line "calling init: PATH".
  const std::string marker = "calling init: ";
  for (const auto& entry : std::filesystem::directory_iterator(traces.path())) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (const auto at = line.find(marker); at != std::string::npos)
        run.libraries.push_back(line.substr(at + marker.size()));
  }
  return run;
}

}  // namespace lj::test
