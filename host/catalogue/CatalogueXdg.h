// The catalogue of this machine's desktop entries: every application that the menus of the desktop would
// show, with its icon from the icon theme when it is a PNG.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/CatalogueIcons.h"
#include "platform/AppCatalogue.h"

class CatalogueXdg : public ljp::CatalogueBackend {
 public:
  struct Item {
    ljp::CatalogueEntry entry;
    std::string icon;  // the entry's Icon value: a theme icon name or an absolute file
  };

  // The folders looked in, most important first: $XDG_DATA_HOME (or ~/.local/share) and then each of
  // $XDG_DATA_DIRS (or /usr/local/share and /usr/share). Read at every call.
  static std::vector<std::string> dataDirs();
  // Every shown application of the desktop entries under `<dir>/applications` of each folder, by desktop
  // file id. An id found in an earlier folder hides the same id in later ones.
  static std::vector<Item> scan(const std::vector<std::string>& dataDirs);
  // The PNG file for an Icon value: an absolute .png file as it is, else the best size of the hicolor theme
  // for `pixels`, else the pixmaps folder; empty when there is none.
  static std::string findIcon(const std::vector<std::string>& dataDirs, const std::string& icon, int pixels);

  std::vector<ljp::CatalogueEntry> applications() override;
  std::shared_ptr<const ljp::Image> icon(int size, const std::u16string& identifier) override;

 private:
  std::vector<std::string> dirs_;
  std::map<std::u16string, std::string> iconNames_;
  CatalogueIcons icons_;
};
