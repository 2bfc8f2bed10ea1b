// The host's JSON: platform descriptions converted member for member, and the screen's state for `dump`.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/base/Description.h"
#include "platform/toolkit/View.h"

namespace host {

class Dump {
 public:
  using Json = nlohmann::ordered_json;

  // Members keep their order. A float becomes the double that prints with the float's own shortest digits,
  // so it reads back as the same float; a double stays as it is.
  static Json toJson(const ljp::Description& description);
  // The view's description followed by "subviews", recursively, back to front.
  static Json view(const ljp::View& view);
  // {"time", "controller", "flags", "windows"}: the value of the "dump" line.
  static Json state();
  // One line of output, without the newline; text that is not UTF-8 is mended rather than refused.
  static std::string line(const Json& json);
};

}  // namespace host
