#include "platform/services/NotificationCenter.h"

#include <algorithm>

namespace ljp {

NotificationCenter& NotificationCenter::localCenter() {
  static auto* center = new NotificationCenter;
  return *center;
}

void NotificationCenter::addObserver(void* observer, Callback callback, std::string name, const void* object,
                                     int suspensionBehavior) {
  if (!callback) return;
  observers_.push_back({observer, callback, std::move(name), object, suspensionBehavior});
}

void NotificationCenter::removeObserver(void* observer, const std::string& name) {
  // An empty name removes every registration of the observer.
  std::erase_if(observers_, [&](const Observer& o) {
    return o.observer == observer && (name.empty() || o.name == name);
  });
}

void NotificationCenter::postNotification(const std::string& name, const void* object, const void* userInfo) {
  // Observers may add or remove registrations from their callbacks; those changes apply from the next post.
  auto observers = observers_;
  for (const auto& o : observers) {
    if (o.name != name) continue;
    if (o.object && o.object != object) continue;
    o.callback(this, o.observer, name, object, userInfo);
  }
}

}  // namespace ljp
