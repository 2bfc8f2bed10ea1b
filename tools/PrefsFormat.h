// How the settings tool prints stored values: one line per value, strings escaped so that a line stays a
// line.
#pragma once

#include <string>

#include "platform/store/PlistValue.h"

namespace prefs {

// Backslash, tab and line breaks escaped as \\, \t, \n and \r, every other control character (C0, DEL and
// C1) as \xHH, its code point in hex, so that a line stays a line and no terminal acts on what is printed;
// `quoted`: also the quote mark, between quote marks (strings inside arrays and dictionaries).
std::string escaped(const std::string& text, bool quoted);
std::string escapedPlain(const std::string& text);
std::string formatReal(double v);
std::string formatDate(double secondsSince2001);
// `nested`: inside an array or a dictionary, where strings are quoted.
std::string format(const ljp::PlistValue& value, bool nested);

}  // namespace prefs
