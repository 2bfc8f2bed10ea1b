#include "platform/services/Device.h"

#include <sys/utsname.h>

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/base/Utf.h"

namespace ljp {

Device& Device::currentDevice() {
  static auto* device = new Device;
  return *device;
}

float Device::systemVersionFloat() const {
  // Reads as strtof reads a decimal number: leading white space, a sign, digits with at most one point, an
  // exponent; whatever follows (".1" of "10.3.1") is ignored. No digits read 0.
  std::string text = utf8FromUtf16(systemVersion_);
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t start = i;
  auto digits = [&] {
    std::size_t n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++n;
    return n;
  };
  std::size_t count = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    count += digits();
  }
  if (count == 0) return 0.0f;
  std::size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t expStart = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j > expStart) end = j;
  }
  float value = 0.0f;
  auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large reads as infinity, too small as zero, as strtof gives them.
    std::size_t e = text.find_first_of("eE", start);
    bool tiny = e < end && text.find('-', e) < end;
    value = tiny ? 0.0f : HUGE_VALF;
  } else if (ec != std::errc()) {
    value = 0.0f;
  }
  (void)ptr;
  return negative ? -value : value;
}

namespace {

std::optional<std::string>& machineOverride() {
  static auto* machine = new std::optional<std::string>;
  return *machine;
}

}  // namespace

std::string unameMachine() {
  if (machineOverride()) return *machineOverride();
  struct utsname name {};
  if (uname(&name) != 0) return {};
  return name.machine;
}

void setUnameMachine(std::optional<std::string> machine) {
  machineOverride() = std::move(machine);
}

}  // namespace ljp
