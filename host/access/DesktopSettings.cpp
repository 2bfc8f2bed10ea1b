/*
 * Merges the desktop's motion and contrast preferences from GSettings and from the X display's
 * XSETTINGS, and sets the toolkit's two switches by them. The constructor opens the settings it
 * can and leaves the others null, read() asks the sources afresh at each call, and apply() passes
 * the result on. XSETTINGS can add a wish but cannot withdraw one that GSettings gave.
 */
#include "access/DesktopSettings.h"

#include <cstdlib>

#include "icons/XSettings.h"
#include "platform/toolkit/Screen.h"

namespace host::access {

namespace {

// The schema's settings when it is installed and has the key; nullptr otherwise (GSettings aborts on a
// schema it cannot find).
GSettings* openSettings(const char* schemaId, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
  if (!schema) return nullptr;
  // The new settings object takes its own reference to the schema, so the one from the lookup is
  // dropped below whether or not the key was there.
  GSettings* settings =
      g_settings_schema_has_key(schema, key) ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
  g_settings_schema_unref(schema);
  return settings;
}

bool hasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address && *address;
}

}  // namespace

DesktopSettings::DesktopSettings() {
  if (!hasSessionBus()) return;
  interface_ = openSettings("org.gnome.desktop.interface", "enable-animations");
  a11y_ = openSettings("org.gnome.desktop.a11y.interface", "high-contrast");
}

DesktopSettings::~DesktopSettings() {
  if (interface_) g_object_unref(interface_);
  if (a11y_) g_object_unref(a11y_);
}

DesktopSettings& DesktopSettings::shared() {
  // Never deleted, so the reference stays valid even for code that runs while the process exits.
  static auto* settings = new DesktopSettings;
  return *settings;
}

bool DesktopSettings::isHighContrastTheme(const std::string& name) {
  // Searching backwards from position 0 can match only at the start: "HighContrastInverse" passes,
  // "MyHighContrast" does not.
  return name.rfind("HighContrast", 0) == 0;
}

DesktopSettings::Wishes DesktopSettings::read() const {
  Wishes wishes;
  if (interface_) {
    wishes.reduceMotion = !g_settings_get_boolean(interface_, "enable-animations");
    gchar* theme = g_settings_get_string(interface_, "gtk-theme");
    wishes.highContrast = theme && isHighContrastTheme(theme);
    g_free(theme);
  }
  if (a11y_ && g_settings_get_boolean(a11y_, "high-contrast")) wishes.highContrast = true;
  // The X display's settings daemon speaks for desktops without GNOME's settings, and for GNOME's too.
  if (const char* display = std::getenv("DISPLAY"); display && *display) {
    const std::string block = XSettings::block();
    if (XSettings::parseInteger(block, "Gtk/EnableAnimations") == 0) wishes.reduceMotion = true;
    if (isHighContrastTheme(XSettings::parse(block, "Net/ThemeName").value_or("")))
      wishes.highContrast = true;
  }
  return wishes;
}

void DesktopSettings::apply(bool reduceTransparencyOption) const {
  const Wishes wishes = read();
  ljp::setReduceMotionEnabled(wishes.reduceMotion);
  // The host's option can only add to the desktop's wish; false does not override high contrast.
  ljp::setReduceTransparencyEnabled(reduceTransparencyOption || wishes.highContrast);
}

}  // namespace host::access
