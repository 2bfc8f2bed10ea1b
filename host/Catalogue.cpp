/*
 * Picks the catalogue backend by source: "demo" and "xdg" are fixed words, and anything else goes
 * to CatalogueFile.
 */
#include "Catalogue.h"

#include "CatalogueDemo.h"
#include "CatalogueFile.h"
#include "CatalogueXdg.h"

std::shared_ptr<ljp::CatalogueBackend> Catalogue::create(const std::string& source) {
  if (source == "demo") return std::make_shared<CatalogueDemo>();
  if (source == "xdg") return std::make_shared<CatalogueXdg>();
  return std::make_shared<CatalogueFile>(source);
}
