// Picks the catalogue back-end that the --catalogue option names, and the rules every back-end shares.
#pragma once

#include <memory>
#include <string>

#include "platform/services/AppCatalogue.h"

namespace host {

class Catalogue {
 public:
  // The longest display name a catalogue gives, in characters (code points). A longer one is cut at a
  // character boundary: no name on a launcher needs more, and laying out megabytes of text stalls the
  // gesture.
  static constexpr std::size_t kMaxNameLength = 1024;

  // "demo", "xdg" or the path of a catalogue file; `iconTheme` is the icon theme the user chose for the
  // desktop's applications (empty: the desktop's own).
  static std::shared_ptr<ljp::CatalogueBackend> create(const std::string& source,
                                                       const std::string& iconTheme = {});
  // The name cut to kMaxNameLength characters, never inside a surrogate pair.
  static std::u16string boundName(std::u16string name);
};

}  // namespace host
