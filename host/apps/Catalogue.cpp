/*
 * Makes the back-end for a catalogue source, taking all but two reserved words as a file path, and
 * bounds display names by code points.
 */
#include "apps/Catalogue.h"

#include "apps/CatalogueDemo.h"
#include "apps/CatalogueFile.h"
#include "apps/CatalogueXdg.h"

namespace host {

std::shared_ptr<ljp::CatalogueBackend> Catalogue::create(const std::string& source,
                                                         const std::string& iconTheme) {
  if (source == "demo") return std::make_shared<CatalogueDemo>();
  if (source == "xdg") {
    auto catalogue = std::make_shared<CatalogueXdg>();
    catalogue->setChosenIconTheme(iconTheme);
    return catalogue;
  }
  return std::make_shared<CatalogueFile>(source);
}

std::u16string Catalogue::boundName(std::u16string name) {
  std::size_t at = 0;
  for (std::size_t characters = 0; at < name.size() && characters < kMaxNameLength; ++characters) {
    // A lone surrogate counts as one character. A letter followed by an emoji is two characters
    // but moves `at` by three units.
    bool pair = name[at] >= 0xD800 && name[at] <= 0xDBFF && at + 1 < name.size() && name[at + 1] >= 0xDC00 &&
                name[at + 1] <= 0xDFFF;
    at += pair ? 2 : 1;
  }
  name.resize(at);
  return name;
}

}  // namespace host
