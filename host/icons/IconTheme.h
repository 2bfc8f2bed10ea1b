// The desktop's icon theme as an index: the user's theme, the themes it inherits and hicolor, each read from
// its index.theme and its folders listed once, so that finding an application's icon costs no file-system
// call. Lookups follow the freedesktop Icon Theme rules: the first theme in the chain that has the icon gives
// it, from a folder whose size matches, else from the folder closest in size.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

class FolderWatch;

class IconTheme {
 public:
  // The theme fallen back to, and the one every chain ends with.
  static constexpr const char* kFallbackTheme = "hicolor";

  // The theme the user chose: `chosen` when not empty, else the desktop's setting (GSettings
  // org.gnome.desktop.interface icon-theme where that schema is installed, else the X display's XSETTINGS
  // Net/IconThemeName), else hicolor.
  static std::string userTheme(const std::string& chosen);

  // Reads the chain of `theme` under `<home>/.icons` (when home is given) and each data folder's icons/
  // (most important first), and the pixmaps folders; each folder listed, and each theme folder looked for,
  // is handed to `watch` when it is not null.
  void build(const std::vector<std::string>& dataDirs, const std::string& home, const std::string& theme,
             FolderWatch* watch);

  // The file for an Icon value at `size` icon units drawn at `scale` pixels a unit: an absolute path to a
  // picture as it is (unchecked); else, for an icon name, the file of the first theme of the chain that has
  // it (from the first folder matching the size, else the closest), else an unthemed one from the base and
  // pixmaps folders; empty when none has it. Names ending in .png, .svg, .svgz or .xpm are looked up
  // without it.
  std::string find(const std::string& icon, int size, int scale = 1) const;

  // The themes looked in, in order, and the folders the last build listed or looked for.
  const std::vector<std::string>& chain() const { return chain_; }
  const std::vector<std::string>& folders() const { return watched_; }

 private:
  enum class Type { Fixed, Scalable, Threshold };
  // One folder of pictures of one theme under one base folder, with its index.theme description.
  struct Folder {
    std::string path;
    int theme{0};  // its place in chain_
    Type type{Type::Threshold};
    int size{0}, minSize{0}, maxSize{0}, threshold{2}, scale{1};
  };
  struct Candidate {
    int folder{0};  // its place in folders_, which is the order the rules try them in
    int extension{0};
  };
  struct Unthemed {
    std::string path;
    int order{0};
  };

  bool matchesSize(const Folder& folder, int size, int scale) const;
  int sizeDistance(const Folder& folder, int size, int scale) const;
  void addTheme(const std::string& name, const std::vector<std::string>& bases, FolderWatch* watch);
  void indexFolder(Folder folder, FolderWatch* watch);
  void watch(const std::string& folder, FolderWatch* watch);

  std::vector<std::string> chain_;
  // Themes hold thousands of pictures: the folder of each is kept once, not in every candidate.
  std::unordered_map<std::string, std::vector<Candidate>> themed_;
  std::vector<Folder> folders_;
  std::map<std::string, Unthemed> unthemed_;
  std::vector<std::string> watched_;
};

}  // namespace host
