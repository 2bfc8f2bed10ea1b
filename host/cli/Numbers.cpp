#include "cli/Numbers.h"

#include <charconv>
#include <cmath>

namespace host {

namespace {

// from_chars takes no leading plus sign; a single one is allowed here, as people write it.
std::string_view dropPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

}  // namespace

bool parseFiniteNumber(std::string_view text, double* out) {
  text = dropPlus(text);
  if (text.empty()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool parseInteger(std::string_view text, long* out) {
  text = dropPlus(text);
  if (text.empty()) return false;
  long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *out = v;
  return true;
}

}  // namespace host
