// The identifiers of the system's own helper applications, which the letter strip never lists: they are not
// meant to be launched by hand.
#pragma once

#include <array>
#include <string>
#include <string_view>

#ifndef LJ_SAFE_MODE_IDENTIFIER
#error "LJ_SAFE_MODE_IDENTIFIER is a build setting: link the view layer (ljview) to get it"
#endif

namespace lj {

// The safe-mode application of the code-injection platform installed on the device. Whoever packages the
// launcher for a device sets the identifier that device's platform uses, with the build setting
// LJ_SAFE_MODE_IDENTIFIER.
inline constexpr std::u16string_view kSafeModeApplicationIdentifier = u"" LJ_SAFE_MODE_IDENTIFIER;

inline constexpr std::size_t kHiddenIdentifierCount = 80;

// Every row, in no particular order.
const std::array<std::u16string_view, kHiddenIdentifierCount>& hiddenIdentifiers();

// True when `identifier` equals a row exactly (case-sensitive).
bool isHiddenIdentifier(std::u16string_view identifier);

}  // namespace lj
