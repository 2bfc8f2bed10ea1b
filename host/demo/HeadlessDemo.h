// The launcher shown without a display: one whole gesture on whatever the catalogue holds, from the trigger
// to a launch, with every script line it runs printed as it goes and a picture of each step in a folder.
#pragma once

#include <iosfwd>
#include <string>

#include "script/Script.h"

namespace host {

// Runs the gesture through `script` and writes its pictures, drawn by `render`, and the script it ran
// (demo.script, which the host replays with --headless --script) into `folder`, made if missing. 0, or 2
// after a message on `log`.
int runHeadlessDemo(Script& script, const Script::RenderFunction& render, const std::string& folder,
                    std::ostream& log);

}  // namespace host
