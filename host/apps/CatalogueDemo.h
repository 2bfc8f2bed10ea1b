// The built-in demo catalogue: a phone's worth of applications with icons drawn by the program, among them
// names that exercise the launcher's filing rules.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/AppCatalogue.h"

namespace host {

class CatalogueDemo : public ljp::CatalogueBackend {
 public:
  std::vector<ljp::CatalogueEntry> applications() override;
  // A rounded square in a colour of the identifier's own with the name's initial on it, drawn at twice the
  // size in pixels (scale 2). nullptr for an identifier the catalogue does not hold or a size below 1.
  std::shared_ptr<const ljp::Image> icon(int size, const std::u16string& identifier) override;

  static const std::vector<ljp::CatalogueEntry>& entries();

 private:
  std::map<std::pair<std::u16string, int>, std::shared_ptr<const ljp::Image>> icons_;
};

}  // namespace host
