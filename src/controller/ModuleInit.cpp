// The module initialiser: it runs when the loader maps the module into the home-screen process and only asks
// to be told when the host has finished launching.
#include "controller/Startup.h"
#include "platform/services/NotificationCenter.h"

namespace {

__attribute__((constructor)) void letterjumpModuleInit() {
  ljp::NotificationCenter::localCenter().addObserver(nullptr, letterjumpStartupCallback,
                                                     ljp::kApplicationDidFinishLaunchingNotification, nullptr,
                                                     ljp::kNotificationSuspensionBehaviorCoalesce);
}

}  // namespace
