// The one match by which the keyboard narrows a list: whether an application's name begins with what the user
// typed, case and accents ignored.
#pragma once

#include <string_view>

#include "common/LJApp.h"

namespace lj {

// Whether the application's display name begins with `typed`, compared by the root collation at primary
// strength: "e" begins "Éclair", "strass" begins "Straße", "ae" begins "Æble". Empty typed text begins every
// name. A name with a Latin spelling (`LJApp::latinName`, worked out at fill while the strip files by an
// alphabet) also matches by that spelling: "wei" begins 微信 (wei xin).
bool nameBeginsWithTyped(const LJApp& app, std::u16string_view typed);

}  // namespace lj
