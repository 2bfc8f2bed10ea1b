// An index of the icon files of the hicolor theme and the pixmaps folders, made with one listing per folder,
// so that finding an application's icon costs no file-system call.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

class FolderWatch;

class IconTheme {
 public:
  // Lists the theme folders under each data folder (most important first), `<home>/.icons` before them when
  // given, and the pixmaps folders; each folder listed is handed to `watch` when it is not null.
  void build(const std::vector<std::string>& dataDirs, const std::string& home, FolderWatch* watch);

  // The file for an Icon value: an absolute .png or .svg path as it is (unchecked); else, for a theme name,
  // the file at exactly `pixels`, else a scalable one, else the smallest larger size, else the largest, else
  // a pixmap; empty when the theme has none. Names ending in .png, .svg or .xpm are looked up without it.
  std::string find(const std::string& icon, int pixels) const;

  // The folders the last build listed or looked for.
  const std::vector<std::string>& folders() const { return folders_; }

 private:
  struct Candidate {
    std::string file;  // the name in its folder
    int pixels{0};     // 0: scalable
    int order{0};      // the place of its folder in pictureFolders_: earlier folders win ties
  };
  void indexFolder(const std::string& folder, int pixels, bool scanContexts, FolderWatch* watch);

  // Themes hold thousands of pictures: the folder of each is kept once, not in every candidate.
  std::unordered_map<std::string, std::vector<Candidate>> themed_;
  std::vector<std::string> pictureFolders_;
  std::map<std::string, std::string> pixmaps_;
  std::vector<std::string> folders_;
};

}  // namespace host
