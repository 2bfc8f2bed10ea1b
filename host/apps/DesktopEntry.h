// One desktop entry read through GIO's GDesktopAppInfo: whether the desktop's menus would show it, its
// localised name and its icon.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace host {

class DesktopEntry {
 public:
  // Desktop entries larger than this are not read: no real one comes near it.
  static constexpr std::size_t kMaxFileBytes = 1u << 20;

  std::string name;  // localised, at most Catalogue::kMaxNameLength characters
  std::string icon;  // the Icon value: a theme icon name or an absolute file; may be empty
  bool shown{false};

  // The entry in `bytes`, or nullopt when they are not an application's desktop entry that GIO would accept
  // (not a key file, no Exec, a TryExec that finds no program). An entry that is not to be shown (NoDisplay,
  // Hidden, OnlyShowIn or NotShowIn for this desktop) is read with shown false, as it still hides entries of
  // the same identifier in later folders.
  // `programs`, when given, remembers where the programs that entries name were found on the PATH (empty:
  // nowhere), so that many entries naming the same program look for it once.
  using Programs = std::map<std::string, std::string>;
  static std::optional<DesktopEntry> parse(const std::string& bytes, Programs* programs = nullptr);
  // Where a program of that name is found on the PATH now (empty: nowhere), as GIO looks for it.
  static std::string programPath(const std::string& name);
};

}  // namespace host
