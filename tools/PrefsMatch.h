// Finds the application a user names on the command line: by its identifier, else by its name compared as
// people read it (case and accents aside, the ordering rules of the user's language), and when nothing
// matches, the closest few to suggest.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/services/AppCatalogue.h"

namespace prefs {

// The entry `wanted` names, or a one-line reason: nothing matched (with the closest entries, if any come
// close) or several names match (with their identifiers). `catalogueName` is how the reason calls the list.
std::variant<ljp::CatalogueEntry, std::string> matchApplication(
    const std::vector<ljp::CatalogueEntry>& entries, const std::u16string& wanted,
    const std::string& catalogueName);

}  // namespace prefs
