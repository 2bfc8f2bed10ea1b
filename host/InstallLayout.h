// Where the host finds what it needs beside it: the module folder, the start service and the icon service. Both are looked for
// from the running program's own place on disk, first as an install lays them out (bin/, lib/letterjump/,
// libexec/letterjump/), then as the build folder does, so that an installed tree works wherever it is
// unpacked or moved and no build path is kept in an installed program.
#pragma once

#include <string>

namespace host {

// The folder whose modules the host loads when --modules is not given. Where neither layout has one, the
// install layout's place, so that the message names where the modules were expected.
std::string defaultModulesFolder();

// The start service program. Where neither layout has one, the install layout's place, which then cannot be
// started, and the host starts applications itself.
std::string defaultStartServiceProgram();

// The icon service program. Where neither layout has one, the install layout's place; icons then show their
// placeholder.
std::string defaultIconServiceProgram();

}  // namespace host
