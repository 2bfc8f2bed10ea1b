// The output `--output` names among a display's outputs: an index from 0, or an output's name as the
// display system gives it ("HDMI-A-1", "HEADLESS-2").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display/Display.h"

namespace host {

// The output `wanted` names; nothing, with a message that lists the outputs there are, when none matches.
std::optional<DisplayOutput> outputNamed(const std::vector<DisplayOutput>& outputs, const std::string& wanted,
                                         std::string* error);

}  // namespace host
