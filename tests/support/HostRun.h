// Gives runHost: the host run headless on a whole script handed to it as a file, as a user would run it,
// with everything it printed. HostProcess.h has runScript, which feeds the script through standard input.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "HostProcess.h"

namespace lj::test {

// Writes the script to `workDir`/script.txt and hands it to --script; `workDir` is the device root too.
inline HostOutput runHost(const std::string& script, const std::vector<std::string>& args,
                          const std::string& workDir) {
  const std::string scriptPath = workDir + "/script.txt";
  std::ofstream(scriptPath) << script;
  std::vector<std::string> all{"--headless", "--script", scriptPath};
  all.insert(all.end(), args.begin(), args.end());
  HostProcess host(all, workDir);
  return host.finish();
}

}  // namespace lj::test
