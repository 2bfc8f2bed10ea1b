#include "launch/DesktopNotification.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>

namespace host {

namespace {

// A session bus the user already has: no bus is started (GLib would launch one for an X display) just to
// say that a launch failed.
bool sessionBusExists() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && ::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

}  // namespace

bool DesktopNotification::launchFailed(const std::string& name, const std::string& reason) {
  if (!sessionBusExists()) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  const std::string summary = "Cannot open " + name;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  GVariant* parameters =
      g_variant_new("(susssas@a{sv}i)", kApplicationName, 0u, "dialog-error", summary.c_str(), reason.c_str(),
                    nullptr, g_variant_builder_end(&hints), -1);
  // Without a callback the call asks for no reply, so nothing waits on the notification service.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", parameters, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  // Sent before the host may end.
  const bool sent = g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return sent;
}

}  // namespace host
