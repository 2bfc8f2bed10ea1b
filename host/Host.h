// The home-screen process as the launcher sees it: the platform's headless back-end configured from the
// options, the host classes that report the interface orientation, the modules loaded from the modules folder
// and the finished-launching notification. It prints what the system reports as JSON lines.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "home/HomeScreen.h"

#include "base/Dump.h"
#include "cli/Options.h"
#include "common/Identity.h"

namespace ljp {
class CatalogueBackend;
class FlushBehind;
}  // namespace ljp

namespace host {

class AppStarter;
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

  // Told of every launch the host carried out, after it was printed.
  using LaunchObserver = std::function<void(const std::string& identifier)>;
  void addLaunchObserver(LaunchObserver observer);

  // Waits until the files written so far are on disk. A file replace returns once its new bytes are in
  // place; flushing the folder that records it is finished on a thread of the host's, so that a launch does
  // not wait for it.
  void settleWrites();

  // Reports the launches that failed since the last call, as launch failures (see reportLaunchFailure): a
  // pending start that failed, or a launch that started but failed within its first second. At once, or, with
  // `wait`, once no launch is going on (each bounded by the start service's time-out, and a launch by its
  // first second). True when any was reported.
  bool collectLaunches(bool wait);
  // While a launch is going on, the descriptor its news comes on (see AppStarter::startsDescriptor), else -1;
  // and whether one is going on at all.
  int launchDescriptor() const;
  bool launchesPending() const;

  // Waits until no icon is being decoded, each one at most its budget (see IconDecoder), so that what a line
  // shows does not depend on how fast pictures decode. True when any icon's decode ended.
  bool settleIcons();

  // The home screen under the launcher; it exists once start() has run.
  HomeScreen& homeScreen() { return *home_; }

  // Writes one JSON line to standard output and flushes it, so that a program reading through a pipe sees it
  // at once.
  static void print(const Dump::Json& json);
  // Why standard output or standard error could not be written ("standard output: No space left on device"),
  // or empty while both can. A headless host ends on it (see Script::run).
  static std::string outputFailure();

 private:
  bool loadModules(std::string* error);
  // What starts applications: the catalogue, where it can and this is not the demo; else nothing.
  AppStarter* appStarter() const;
  void startHomeScreen();
  // Prints the launch, starts the application when the catalogue can, and tells the observers of a launch
  // that did not fail.
  void launch(const std::string& identifier);
  // Prints the failure, shows it on the home screen and sends it to the desktop's notifications.
  void reportLaunchFailure(const std::string& identifier, const std::string& error);

  Options options_;
  std::shared_ptr<HostUserAgent> userAgent_;
  std::vector<void*> modules_;
  std::shared_ptr<ljp::CatalogueBackend> catalogue_;
  std::vector<LaunchObserver> launchObservers_;
  std::shared_ptr<HomeScreen> home_{std::make_shared<HomeScreen>()};
  std::shared_ptr<ljp::FlushBehind> flushBehind_;
};

}  // namespace host
