// The catalogue read from a property-list file: an array of {identifier, name, icon} dictionaries. The file
// is read again at a request for the applications when it changed, so that an edit shows at the next
// activation.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/CatalogueIcons.h"
#include "platform/services/AppCatalogue.h"

namespace host {

class CatalogueFile : public ljp::CatalogueBackend {
 public:
  struct Item {
    ljp::CatalogueEntry entry;
    std::string icon;  // as written in the file, relative to the catalogue's folder; may be empty
  };

  explicit CatalogueFile(std::string path);

  std::vector<ljp::CatalogueEntry> applications() override;
  std::shared_ptr<const ljp::Image> icon(int size, const std::u16string& identifier) override;

  // The applications of a catalogue file's content in order. Items that are not dictionaries or lack a string
  // identifier or name are left out. When an identifier comes again, the later item replaces the earlier one
  // in the earlier one's position. Content that is not a property-list array gives no items.
  static std::vector<Item> parse(const std::string& bytes);
  // The file an icon path names inside `folder`, or empty when the path is absolute or leads out of it.
  static std::string resolveIconPath(const std::string& folder, const std::string& iconPath);
  // The icon file, links followed, when it exists and lies inside `folder` (links followed too); else empty.
  // A link beside the catalogue, or a linked folder, must not lead the host to files elsewhere.
  static std::string containedIconFile(const std::string& folder, const std::string& iconPath);

  const CatalogueIcons& iconsForTesting() const { return icons_; }

 private:
  void reload();

  std::string path_;
  std::string folder_;
  bool loaded_{false};
  std::optional<CatalogueFs::Stamp> stamp_;  // of the content last parsed
  std::vector<Item> items_;
  std::map<std::u16string, std::size_t> index_;
  CatalogueIcons icons_;
};

}  // namespace host
