// Strict parsing of the numbers in options and script lines: the whole word must be the number.
#pragma once

#include <string_view>

namespace host {

// A finite decimal number such as 12, -3.5 or 1e-3.
bool parseFiniteNumber(std::string_view text, double* out);
// A decimal integer that fits a long.
bool parseInteger(std::string_view text, long* out);

}  // namespace host
