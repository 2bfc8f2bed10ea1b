// A catalogue that can start its applications for real.
#pragma once

#include <string>

namespace host {

class AppStarter {
 public:
  virtual ~AppStarter() = default;
  // Starts the application; false with a message in `error` when it could not be started.
  virtual bool start(const std::string& identifier, std::string* error) = 0;
};

}  // namespace host
