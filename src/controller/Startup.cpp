/*
 * Connects the controller to its host: the finished-launching callback creates it and registers it
 * as the activation listener, and an exported C function hands out a class object through which
 * other code in the process reaches the same instance.
 */
#include "controller/Startup.h"
#include "common/Globals.h"
#include "controller/LetterjumpController.h"
#include "platform/services/Activator.h"
#include "platform/services/Runtime.h"

void letterjumpDidFinishLaunching() {
  auto& activator = ljp::Activator::sharedInstance();
  auto controller = LetterjumpController::sharedInstance();
  activator.registerListener(controller, lj::kListenerName);
}

void letterjumpStartupCallback(ljp::NotificationCenter*, void*, const std::string&, const void*,
                               const void*) {
  letterjumpDidFinishLaunching();
}

namespace {

// How other code in the process finds the controller by name, as it would find any class at run time.
class LetterjumpControllerClass : public ljp::RuntimeClass {
 public:
  std::shared_ptr<ljp::Object> sharedInstance() override { return LetterjumpController::sharedInstance(); }
  void describeClass(ljp::Description& out) const override {
    out.set("globalWhiteTheme", globalWhiteTheme);
    out.set("globalShowBundleIdentifiers", globalShowBundleIdentifiers);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ljp::RuntimeClass* ljp_class_LetterjumpController() {
  // Built on the first call and kept until the process exits, so callers share one object and must
  // not delete it.
  static LetterjumpControllerClass cls;
  return &cls;
}
