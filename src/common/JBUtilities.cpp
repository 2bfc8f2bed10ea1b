#include "common/JBUtilities.h"

#include "common/Text.h"
#include "platform/Device.h"

std::u16string JBUtilities::deviceName() { return lj::fromUtf8(ljp::unameMachine()); }

bool JBUtilities::isPhoneX() {
  const std::u16string name = deviceName();
  return name == u"iPhone10,3" || name == u"iPhone10,6";
}
