// The resident host (`letterjump --resident`): the launcher kept ready on the machine's own display. It takes
// the user's control socket, reads the catalogue and loads the module once, then sleeps in one poll until a
// trigger shows the overlay over the whole output, and hides again when the overlay goes.
#pragma once

#include <string>
#include <vector>

#include "cli/Options.h"

namespace host {

// Runs the resident host until --quit, SIGTERM or SIGINT (0), or until the display goes away or it cannot
// start (1, after a message on standard error).
int runResident(Options options);

}  // namespace host
