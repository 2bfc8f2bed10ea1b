/*
 * Looks for an exact name, then for an index if the text is all digits, and otherwise lists the
 * choices in the error. The outputs are only read, and the match is returned as a copy.
 */
#include "display/wayland/OutputChoice.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace host {

std::optional<DisplayOutput> outputNamed(const std::vector<DisplayOutput>& outputs, const std::string& wanted,
                                         std::string* error) {
  // A name is looked for first: a display system may well name an output with digits alone.
  for (const auto& output : outputs)
    if (!output.name.empty() && output.name == wanted) return output;
  const bool digits = !wanted.empty() && std::all_of(wanted.begin(), wanted.end(),
                                                     [](unsigned char c) { return std::isdigit(c) != 0; });
  if (digits) {
    std::size_t index = 0;
    // A number too large for `index` is reported in `ec` and counts as no match, as "2" does with
    // two outputs. The number is a position in the vector while the message prints each output's
    // `index`, so the two must agree.
    const auto [end, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), index);
    if (ec == std::errc() && end == wanted.data() + wanted.size() && index < outputs.size())
      return outputs[index];
  }
  if (error) {
    std::string list;
    for (const auto& output : outputs) {
      if (!list.empty()) list += ", ";
      list += std::to_string(output.index);
      if (!output.name.empty()) list += " (" + output.name + ")";
    }
    *error = "there is no output \"" + wanted + "\"" +
             (list.empty() ? std::string("; the display has none") : "; the outputs are " + list);
  }
  return std::nullopt;
}

}  // namespace host
