/*
 * Chooses the back-end by exact comparison with two reserved words; any other string, even an
 * empty one, is taken as a path.
 */
#include "catalogue/Catalogue.h"

#include "catalogue/CatalogueDemo.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueXdg.h"

std::shared_ptr<ljp::CatalogueBackend> Catalogue::create(const std::string& source) {
  if (source == "demo") return std::make_shared<CatalogueDemo>();
  if (source == "xdg") return std::make_shared<CatalogueXdg>();
  return std::make_shared<CatalogueFile>(source);
}
