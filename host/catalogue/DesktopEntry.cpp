#include "catalogue/DesktopEntry.h"

#include <gio/gdesktopappinfo.h>

#include "Utf.h"
#include "catalogue/Catalogue.h"

std::optional<DesktopEntry> DesktopEntry::parse(const std::string& bytes) {
  if (bytes.size() > kMaxFileBytes) return std::nullopt;
  GKeyFile* keys = g_key_file_new();
  std::optional<DesktopEntry> entry;
  if (g_key_file_load_from_data(keys, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
    // An entry marked Hidden is "deleted": GIO refuses to make an application of it, yet it still hides the
    // same identifier further down the folders.
    if (g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr)) {
      entry.emplace();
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
  if (entry) entry->name = utf8FromUtf16(Catalogue::boundName(utf16FromUtf8(entry->name)));
  return entry;
}
