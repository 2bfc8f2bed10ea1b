// `letterjump --trigger`, `--hide` and `--quit`: the resident host asked over its control socket, and for a
// trigger with no host running, one started. Only the C and C++ runtimes are used here: these commands are
// what a key bound to the launcher runs, and the `letterjump` program runs them without the host's libraries.
#pragma once

#include <string>
#include <vector>

#include "cli/Options.h"

namespace host {

// Asks the resident host and prints nothing on success (0); 1, after a message, when it cannot. `args` are
// the whole command line's options, those a started host is given.
int runControlCommand(const Options& options, const std::vector<std::string>& args);

}  // namespace host
