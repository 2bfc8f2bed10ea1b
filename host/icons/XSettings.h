// The X display's desktop settings (the XSETTINGS protocol): what a settings daemon publishes on the
// _XSETTINGS_Sn selection's window, read on demand over one connection kept for the process. libxcb is opened
// when first asked, so a host without a display never maps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class XSettings {
 public:
  // The string setting of that name on $DISPLAY's screen; empty when there is no display, no settings
  // daemon, no such setting or it is not a string.
  static std::string string(const std::string& name);
  // The integer setting of that name on $DISPLAY's screen (Gtk/EnableAnimations, say); nullopt as above.
  static std::optional<std::int32_t> integer(const std::string& name);

  // The string setting of that name in the bytes of an _XSETTINGS_SETTINGS property; nullopt when the bytes
  // do not hold it or are not a whole settings block.
  static std::optional<std::string> parse(std::string_view bytes, std::string_view name);
  static std::optional<std::int32_t> parseInteger(std::string_view bytes, std::string_view name);

  // The whole _XSETTINGS_SETTINGS property of $DISPLAY's screen, to read several settings from one
  // connection; empty when there is none.
  static std::string block();
};

}  // namespace host
