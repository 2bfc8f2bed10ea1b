// The module's start-up: the callback of the finished-launching notification.
#pragma once

#include <string>

#include "platform/services/NotificationCenter.h"

// Creates the controller and registers it with the activation-event service.
void letterjumpStartupCallback(ljp::NotificationCenter* center, void* observer, const std::string& name,
                               const void* object, const void* userInfo);
