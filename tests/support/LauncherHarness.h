// Gives LauncherHarness, a home-screen process for tests: it configures the headless platform, records logs,
// launches and icon requests, keeps the preferences store in a temporary folder, and starts the launcher the
// way the module does; and the fake catalogue and host objects it installs.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "PythonPlist.h"
#include "TempDir.h"
#include "common/Text.h"

#include "controller/LetterjumpController.h"
#include "controller/Startup.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Paths.h"
#include "platform/base/Utf.h"
#include "platform/services/Activator.h"
#include "platform/services/AppCatalogue.h"
#include "platform/services/Application.h"
#include "platform/services/Device.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/Runtime.h"
#include "platform/store/PropertyList.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"

namespace lj::test {

// A catalogue that answers from a list and remembers every icon it was asked for.
class FakeCatalogue : public ljp::CatalogueBackend {
 public:
  std::vector<ljp::CatalogueEntry> apps;
  std::vector<std::u16string> iconRequests;
  std::vector<ljp::CatalogueEntry> applications() override { return apps; }
  std::shared_ptr<const ljp::Image> icon(int size, const std::u16string& identifier) override {
    iconRequests.push_back(identifier);
    return std::make_shared<ljp::Image>(size, size, std::vector<std::uint8_t>(size * size * 4, 0xff));
  }
  void add(std::u16string identifier, std::u16string name) {
    apps.push_back({std::move(identifier), std::move(name)});
  }
};

// The host's orientation source, as the home screen's objects answer it.
class OrientationAgent : public ljp::Object {
 public:
  long orientation{1};
  long integerFor(std::string_view selector) override {
    return selector == "activeInterfaceOrientation" ? orientation : 0;
  }
};

class HostApplication : public ljp::Object {
 public:
  std::shared_ptr<OrientationAgent> agent = std::make_shared<OrientationAgent>();
  std::shared_ptr<ljp::Object> objectFor(std::string_view selector) override {
    return selector == "pluginUserAgent" ? agent : nullptr;
  }
};

class LauncherHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir = folder_.path();
    prefsPath = folder_.file("prefs.plist");
    ljp::Paths::setOverride(lj::kPreferencesPath, prefsPath);
    ljp::Screen::configureMainScreen(ljp::Size{375, 667});
    ljp::Device::currentDevice().setSystemVersion(u"12.4");
    ljp::Device::currentDevice().setUserInterfaceIdiom(ljp::kUserInterfaceIdiomPhone);
    ljp::setUnameMachine(std::string("iPhone9,3"));
    ljp::setLogSink([this](const std::string& line) { logs.push_back(line); });
    ljp::Application::sharedApplication().setLaunchHandler(
        [this](const std::u16string& id, bool) { launches.push_back(ljp::utf8FromUtf16(id)); });
    catalogue = std::make_shared<FakeCatalogue>();
    ljp::ApplicationList::sharedApplicationList().setBackend(catalogue);
    host = std::make_shared<HostApplication>();
    ljp::Runtime::registerClass("SpringBoard",
                                std::make_shared<ljp::FunctionRuntimeClass>([h = host] { return h; }));
    ljp::Runtime::registerClass("SBUserAgent",
                                std::make_shared<ljp::FunctionRuntimeClass>([h = host] { return h->agent; }));
  }

  // The module's start-up, as the loader and the host's finished-launching notification run it.
  void startUp() {
    ljp::NotificationCenter::localCenter().addObserver(nullptr, letterjumpStartupCallback,
                                                       ljp::kApplicationDidFinishLaunchingNotification,
                                                       nullptr, ljp::kNotificationSuspensionBehaviorCoalesce);
    ljp::NotificationCenter::localCenter().postNotification(ljp::kApplicationDidFinishLaunchingNotification);
  }
  void activate() { ljp::Activator::sharedInstance().sendActivationEvent(lj::kListenerName); }
  bool deactivate() { return ljp::Activator::sharedInstance().sendDeactivationEvent(lj::kListenerName); }
  std::shared_ptr<LetterjumpController> controller() {
    return LetterjumpController::existingInstanceForTesting();
  }
  std::shared_ptr<LJView> view() { return controller() ? controller()->ljv() : nullptr; }
  void wait(double seconds) { ljp::MainQueue::main().advance(static_cast<std::int64_t>(seconds * 1e9)); }

  // Writes the preferences store with Python's own property-list writer, so the launcher reads a file it did
  // not write itself. `body` is a Python dict literal.
  void writePrefsWithPython(const std::string& body, bool binary = false) {
    const auto written = writePlistWithPython(body, prefsPath, binary);
    ASSERT_EQ(written.exitStatus, 0) << written.err;
  }

 private:
  TempDir folder_;  // first, so that it is made before the paths below are taken from it

 protected:
  std::string dir;
  std::string prefsPath;
  std::vector<std::string> logs;
  std::vector<std::string> launches;
  std::shared_ptr<FakeCatalogue> catalogue;
  std::shared_ptr<HostApplication> host;
};

}  // namespace lj::test
