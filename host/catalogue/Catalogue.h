// Picks the catalogue back-end that the --catalogue option names.
#pragma once

#include <memory>
#include <string>

#include "platform/AppCatalogue.h"

class Catalogue {
 public:
  // "demo", "xdg" or the path of a catalogue file.
  static std::shared_ptr<ljp::CatalogueBackend> create(const std::string& source);
};
