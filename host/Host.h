// The home-screen process as the launcher sees it: the platform's headless back-end configured from the
// options, the host classes that report the interface orientation, the modules loaded from the modules folder
// and the finished-launching notification. It prints what the system reports as JSON lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LetterjumpIdentity.h"
#include "script/Dump.h"
#include "script/Options.h"

class HostUserAgent;

class Host {
 public:
  static constexpr const char* kListenerName = lj::kListenerName;
  static constexpr const char* kPreferencesPath = lj::kPreferencesPath;

  explicit Host(Options options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Configures the platform, registers the host classes, loads the modules in name order and posts the
  // finished-launching notification. false, with a message naming the module, when one cannot be loaded.
  bool start(std::string* error);

  const Options& options() const { return options_; }
  // The interface orientation that the host classes report.
  long orientation() const;
  void setOrientation(long orientation);

  // Writes one JSON line to standard output and flushes it, so that a program reading through a pipe sees it
  // at once.
  static void print(const Dump::Json& json);

 private:
  bool loadModules(std::string* error);

  Options options_;
  std::shared_ptr<HostUserAgent> userAgent_;
  std::vector<void*> modules_;
};
