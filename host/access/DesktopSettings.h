// The desktop's wishes the launcher follows at each activation: no animation (GNOME's enable-animations off,
// or XSETTINGS Gtk/EnableAnimations 0) and less transparency (GNOME's high contrast, or a high-contrast
// theme), read without starting a session bus for them.
#pragma once

#include <gio/gio.h>

#include <string>

namespace host::access {

class DesktopSettings {
 public:
  struct Wishes {
    bool reduceMotion{false};
    bool highContrast{false};
  };

  // GNOME's settings are opened only where there is a session bus (their back-end, dconf, would otherwise
  // start one to watch them) and their schemas are installed.
  DesktopSettings();
  ~DesktopSettings();
  DesktopSettings(const DesktopSettings&) = delete;
  DesktopSettings& operator=(const DesktopSettings&) = delete;

  // The process's one reader, made at its first use.
  static DesktopSettings& shared();

  Wishes read() const;
  // Sets the platform's switches for the activation about to happen: reduced motion as the desktop asks,
  // reduced transparency as the desktop or the host's own option asks.
  void apply(bool reduceTransparencyOption) const;

  // Whether a GTK theme's name is one of the high-contrast themes.
  static bool isHighContrastTheme(const std::string& name);

 private:
  GSettings* interface_{nullptr};
  GSettings* a11y_{nullptr};
};

}  // namespace host::access
