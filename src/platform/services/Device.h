// The device the process runs on: system version, idiom and hardware model.
#pragma once

#include <optional>
#include <string>

namespace ljp {

enum UserInterfaceIdiom : long { kUserInterfaceIdiomPhone = 0, kUserInterfaceIdiomPad = 1 };

class Device {
 public:
  static Device& currentDevice();

  // The system version string, such as "12.4" or "10.3.1".
  const std::u16string& systemVersion() const { return systemVersion_; }
  // The leading decimal number of the version string, as a float (10.3.1 reads 10.3; no number reads 0).
  float systemVersionFloat() const;
  // The idiom, or nothing when the device does not answer the idiom question.
  std::optional<long> userInterfaceIdiom() const { return idiom_; }

  // Headless back-end settings.
  void setSystemVersion(std::u16string version) { systemVersion_ = std::move(version); }
  void setUserInterfaceIdiom(std::optional<long> idiom) { idiom_ = idiom; }

 private:
  std::u16string systemVersion_{u"12.4"};
  std::optional<long> idiom_{kUserInterfaceIdiomPhone};
};

// The `machine` field of the operating system's uname: the hardware model. The headless back-end can set it;
// otherwise it is the real uname's.
std::string unameMachine();
void setUnameMachine(std::optional<std::string> machine);

}  // namespace ljp
