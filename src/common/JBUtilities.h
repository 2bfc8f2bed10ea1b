// Device questions without state: the hardware model and whether it is one of the notched phones.
#pragma once

#include <string>

class JBUtilities {
 public:
  // The hardware model string (uname's machine field, decoded as UTF-8), worked out on each call.
  static std::u16string deviceName();
  // The notched phones need larger top and bottom insets.
  static bool isPhoneX();
};
