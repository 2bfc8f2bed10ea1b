#include "apps/DesktopEntry.h"

#include <gio/gdesktopappinfo.h>

#include "apps/Catalogue.h"
#include "platform/base/Utf.h"

namespace host {

namespace {

std::string findProgram(const std::string& name, DesktopEntry::Programs& programs) {
  auto [it, added] = programs.try_emplace(name);
  if (added) it->second = DesktopEntry::programPath(name);
  return it->second;
}

// GIO looks for the programs of TryExec and Exec on the PATH for every entry it reads. Where the same
// programs come again and again, they are looked for once and GIO is given the paths found; a program found
// nowhere refuses the entry as GIO would. The key file is only read for its names, never launched from.
bool resolvePrograms(GKeyFile* keys, DesktopEntry::Programs& programs) {
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  if (gchar* tryExec = g_key_file_get_string(keys, group, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, nullptr)) {
    std::string found = findProgram(tryExec, programs);
    g_free(tryExec);
    if (found.empty()) return false;
    g_key_file_remove_key(keys, group, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, nullptr);
  }
  gchar* exec = g_key_file_get_string(keys, group, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
  gchar** argv = nullptr;
  bool known = true;
  if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr) && argv[0]) {
    std::string found = findProgram(argv[0], programs);
    known = !found.empty();
    if (known) {
      gchar* quoted = g_shell_quote(found.c_str());
      g_key_file_set_string(keys, group, G_KEY_FILE_DESKTOP_KEY_EXEC, quoted);
      g_free(quoted);
    }
  }
  g_strfreev(argv);
  g_free(exec);
  return known;
}

}  // namespace

std::string DesktopEntry::programPath(const std::string& name) {
  gchar* path = g_find_program_in_path(name.c_str());
  std::string found = path ? path : "";
  g_free(path);
  return found;
}

std::optional<DesktopEntry> DesktopEntry::parse(const std::string& bytes, Programs* programs) {
  if (bytes.size() > kMaxFileBytes) return std::nullopt;
  GKeyFile* keys = g_key_file_new();
  std::optional<DesktopEntry> entry;
  if (g_key_file_load_from_data(keys, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
    // An entry marked Hidden is "deleted": GIO refuses to make an application of it, yet it still hides the
    // same identifier further down the folders.
    if (g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr)) {
      entry.emplace();
    } else if (programs && !resolvePrograms(keys, *programs)) {
      // Refused, as GIO would refuse it.
    } else if (GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(keys)) {
      entry.emplace();
      const char* name = g_app_info_get_name(G_APP_INFO(info));
      entry->name = name ? name : "";
      if (gchar* icon = g_desktop_app_info_get_string(info, G_KEY_FILE_DESKTOP_KEY_ICON)) {
        entry->icon = icon;
        g_free(icon);
      }
      entry->shown = g_app_info_should_show(G_APP_INFO(info)) && !entry->name.empty();
      g_object_unref(info);
    }
  }
  g_key_file_free(keys);
  if (entry) entry->name = ljp::utf8FromUtf16(Catalogue::boundName(ljp::utf16FromUtf8(entry->name)));
  return entry;
}

}  // namespace host
