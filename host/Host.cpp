#include "Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "access/DesktopSettings.h"
#include "apps/Catalogue.h"
#include "icons/IconDecoder.h"
#include "launch/AppStarter.h"
#include "launch/DesktopNotification.h"
#include "launch/StartService.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Utf.h"
#include "platform/services/Activator.h"
#include "platform/services/AppCatalogue.h"
#include "platform/services/Application.h"
#include "platform/services/Device.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/Runtime.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/FlushBehind.h"
#include "platform/toolkit/Screen.h"
#include "render/Png.h"
#include "render/Renderer.h"

namespace host {

// The home screen's user agent: it knows the active interface orientation.
class HostUserAgent : public ljp::Object {
 public:
  explicit HostUserAgent(long orientation) : orientation_(orientation) {}
  const char* className() const override { return "SBUserAgent"; }
  long integerFor(std::string_view selector) override {
    return selector == "activeInterfaceOrientation" ? orientation_ : 0;
  }
  long orientation() const { return orientation_; }
  void setOrientation(long orientation) { orientation_ = orientation; }

 private:
  long orientation_;
};

namespace {

// The home screen's application object, through which newer systems reach the user agent.
class HostSpringBoard : public ljp::Object {
 public:
  explicit HostSpringBoard(std::shared_ptr<HostUserAgent> agent) : agent_(std::move(agent)) {}
  const char* className() const override { return "SpringBoard"; }
  std::shared_ptr<ljp::Object> objectFor(std::string_view selector) override {
    if (selector == "pluginUserAgent") return agent_;
    return nullptr;
  }

 private:
  std::shared_ptr<HostUserAgent> agent_;
};

}  // namespace

Host::Host(Options options)
    : options_(std::move(options)), userAgent_(std::make_shared<HostUserAgent>(options_.orientation)) {}

// Loaded modules stay loaded: their code runs until the process ends. Launches asked for after this host is
// gone go nowhere. The writes that follow finish their own flushes; the ones left to this host are finished
// as its flusher goes.
Host::~Host() {
  ljp::Application::sharedApplication().setLaunchHandler(nullptr);
  setPictureWait(nullptr);
  ljp::AtomicFile::setFlushBehind(nullptr);
}

void Host::settleWrites() {
  if (flushBehind_) flushBehind_->settle();
}

AppStarter* Host::appStarter() const {
  // The demo shows what a launch does without starting anything: it may run on a machine with no display
  // for the application, and it leaves the user's session as it found it.
  return options_.demo ? nullptr : dynamic_cast<AppStarter*>(catalogue_.get());
}

bool Host::collectLaunches(bool wait) {
  AppStarter* starter = appStarter();
  if (!starter) return false;
  bool any = false;
  do {
    for (const auto& failure :
         starter->finishedStarts(wait ? StartService::kAnswerTimeout : std::chrono::milliseconds(0))) {
      reportLaunchFailure(failure.identifier, failure.error);
      any = true;
    }
  } while (wait && starter->startsPending());
  return any;
}

int Host::launchDescriptor() const {
  AppStarter* starter = appStarter();
  return starter && starter->startsPending() ? starter->startsDescriptor() : -1;
}

bool Host::launchesPending() const {
  AppStarter* starter = appStarter();
  return starter && starter->startsPending();
}

bool Host::settleIcons() {
  return IconDecoder::shared().settle();
}

long Host::orientation() const {
  return userAgent_->orientation();
}

void Host::setOrientation(long orientation) {
  userAgent_->setOrientation(orientation);
}

namespace {

int& outputErrno() {
  static int error = 0;
  return error;
}

}  // namespace

void Host::print(const Dump::Json& json) {
  errno = 0;
  std::cout << Dump::line(json) << '\n';
  std::cout.flush();
  if (!std::cout && outputErrno() == 0) outputErrno() = errno != 0 ? errno : EIO;
}

std::string Host::outputFailure() {
  if (!std::cout.flush()) {
    if (outputErrno() == 0) outputErrno() = errno != 0 ? errno : EIO;
    return std::string("standard output: ") + std::strerror(outputErrno());
  }
  if (!std::cerr) return "standard error";
  return {};
}

void Host::addLaunchObserver(LaunchObserver observer) {
  if (observer) launchObservers_.push_back(std::move(observer));
}

void Host::launch(const std::string& identifier) {
  print(Dump::Json{{"launch", identifier}});
  if (AppStarter* starter = appStarter()) {
    std::string error;
    const std::string token = activationTokens_ ? activationTokens_() : std::string();
    if (starter->start(identifier, token, &error) == AppStarter::Outcome::Failed) {
      reportLaunchFailure(identifier, error);
      return;
    }
  }
  // A copy: an observer may add another.
  auto observers = launchObservers_;
  for (const auto& observer : observers) observer(identifier);
}

void Host::reportLaunchFailure(const std::string& identifier, const std::string& error) {
  print(Dump::Json{{"launchFailed", {{"identifier", identifier}, {"error", error}}}});
  // The resident host paints no home screen; the desktop's notification still tells the failure.
  if (!home_) {
    DesktopNotification::launchFailed(identifier, error);
    return;
  }
  home_->showLaunchFailure(ljp::utf16FromUtf8(identifier), error);
  if (const auto& notice = home_->notice())
    DesktopNotification::launchFailed(ljp::utf8FromUtf16(notice->name), error);
}

bool Host::start(std::string* error) {
  flushBehind_ = std::make_shared<ljp::FlushBehind>();
  ljp::AtomicFile::setFlushBehind(flushBehind_);
  ljp::setLogSink([](const std::string& line) { print(Dump::Json{{"log", line}}); });
  ljp::Application::sharedApplication().setLaunchHandler(
      [this](const std::u16string& identifier, bool) { launch(ljp::utf8FromUtf16(identifier)); });

  ljp::Screen::configureMainScreen(options_.screen);
  ljp::setUnameMachine(options_.machine);
  ljp::Device::currentDevice().setSystemVersion(ljp::utf16FromUtf8(options_.systemVersion));
  ljp::Device::currentDevice().setUserInterfaceIdiom(options_.idiom);
  ljp::setReduceTransparencyEnabled(options_.reduceTransparency);
  // The desktop's wishes for motion and transparency are read at each activation, by a reader made now.
  access::DesktopSettings::shared();
  ljp::Activator::sharedInstance().setWillActivateHandler(
      [reduce = options_.reduceTransparency] { access::DesktopSettings::shared().apply(reduce); });
  if (options_.prefs) ljp::Paths::setOverride(kPreferencesPath, *options_.prefs);
  Png::install();
  setPictureWait([this] { return settleIcons(); });
  catalogue_ = Catalogue::create(options_.catalogue, options_.iconTheme);
  ljp::ApplicationList::sharedApplicationList().setBackend(catalogue_);
  // The resident host shows the display itself beneath the overlay, not a painted home screen.
  if (!options_.resident) startHomeScreen();

  if (options_.hostClasses) {
    auto agent = userAgent_;
    auto springBoard = std::make_shared<HostSpringBoard>(agent);
    ljp::Runtime::registerClass(
        "SpringBoard", std::make_shared<ljp::FunctionRuntimeClass>([springBoard] { return springBoard; }));
    ljp::Runtime::registerClass("SBUserAgent",
                                std::make_shared<ljp::FunctionRuntimeClass>([agent] { return agent; }));
  }

  if (!loadModules(error)) return false;
  ljp::NotificationCenter::localCenter().postNotification(ljp::kApplicationDidFinishLaunchingNotification);
  return true;
}

// The home screen lies beneath every window: it is drawn under them and takes the touches they leave. The
// demo catalogue's applications do not exist, and the demo starts none of the others, so launching one opens
// its card in their place.
void Host::startHomeScreen() {
  home_->refresh();
  setHomeScreen(home_);
  ljp::Application::sharedApplication().setUnhandledTouchHandler(
      [home = home_](ljp::TouchPhase phase, ljp::Point point) { home->touch(phase, point); });
  if (options_.catalogue == "demo" || options_.demo)
    addLaunchObserver(
        [home = home_](const std::string& identifier) { home->openCard(ljp::utf16FromUtf8(identifier)); });
}

bool Host::loadModules(std::string* error) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(options_.modules, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileError;
    if (it->path().extension() == ".so" && it->is_regular_file(fileError)) files.push_back(it->path());
  }
  if (ec) {
    *error = "cannot read the modules folder " + options_.modules + ": " + ec.message();
    return false;
  }
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  for (const auto& file : files) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
      const char* reason = dlerror();
      *error = "cannot load module " + file.string() + ": " + (reason ? reason : "unknown error");
      return false;
    }
    modules_.push_back(handle);
  }
  return true;
}

}  // namespace host
