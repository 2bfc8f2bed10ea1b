/*
 * Matches the uname model exactly against two strings, so any other model answers false.
 */
#include "common/JBUtilities.h"

#include "platform/base/Utf.h"
#include "platform/services/Device.h"

std::u16string JBUtilities::deviceName() {
  return ljp::utf16FromUtf8(ljp::unameMachine());
}

bool JBUtilities::isPhoneX() {
  const std::u16string name = deviceName();
  return name == u"iPhone10,3" || name == u"iPhone10,6";
}
