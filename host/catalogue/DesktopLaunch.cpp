#include "catalogue/DesktopLaunch.h"

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

namespace host {

namespace {

// Runs in the launched child before it starts the application: a session of its own, so that the caller's
// terminal and its signals do not reach it.
void detachChild(gpointer) {
  ::setsid();
}

}  // namespace

bool launchDesktopEntry(const std::string& desktopFile, Reaping reaping, std::string* error) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(desktopFile.c_str());
  if (!info) {
    *error = "the desktop entry " + desktopFile + " can no longer be launched";
    return false;
  }
  GError* failure = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts the application through an intermediate child that exits
  // at once, so the caller leaves no child to reap and the application outlives it.
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                        G_SPAWN_STDIN_FROM_DEV_NULL);
  if (reaping == Reaping::BySystem) flags = static_cast<GSpawnFlags>(flags | G_SPAWN_DO_NOT_REAP_CHILD);
  const bool started = g_desktop_app_info_launch_uris_as_manager(info, nullptr, nullptr, flags, detachChild,
                                                                 nullptr, nullptr, nullptr, &failure);
  if (!started)
    *error = failure && failure->message ? failure->message : "the application could not be started";
  if (failure) g_error_free(failure);
  g_object_unref(info);
  return started;
}

}  // namespace host
