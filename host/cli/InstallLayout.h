// Where the programs find what they need beside them: the module folder, the host program, the start service
// and the icon service. Each is looked for from the running program's own place on disk, first as an install
// lays them out (bin/, lib/letterjump/, libexec/letterjump/), then as the build folder does, so that an
// installed tree works wherever it is unpacked or moved and no build path is kept in an installed program.
// An installed program may run from bin/ (`letterjump`, `letterjump-prefs`) or from libexec/letterjump/ (the
// host program): both find the same places.
#pragma once

#include <string>

namespace host {

// The folder whose modules the host loads when --modules is not given. Where neither layout has one, the
// install layout's place, so that the message names where the modules were expected.
std::string defaultModulesFolder();

// The host program, which `letterjump` runs for everything but the resident host's commands. Where neither
// layout has one, the install layout's place, which then cannot be run.
std::string defaultHostProgram();

// The start service program. Where neither layout has one, the install layout's place, which then cannot be
// started, and the host starts applications itself.
std::string defaultStartServiceProgram();

// The icon service program. Where neither layout has one, the install layout's place; icons then show their
// placeholder.
std::string defaultIconServiceProgram();

}  // namespace host
