// The process-local notification centre.
#pragma once

#include <string>
#include <vector>

namespace ljp {

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";

enum NotificationSuspensionBehavior : int {
  kNotificationSuspensionBehaviorDrop = 1,
  kNotificationSuspensionBehaviorCoalesce = 2,
  kNotificationSuspensionBehaviorHold = 3,
  kNotificationSuspensionBehaviorDeliverImmediately = 4,
};

class NotificationCenter {
 public:
  using Callback = void (*)(NotificationCenter* center, void* observer, const std::string& name,
                            const void* object, const void* userInfo);

  static NotificationCenter& localCenter();

  // `object` filters by the posting object; nullptr takes every poster.
  void addObserver(void* observer, Callback callback, std::string name, const void* object,
                   int suspensionBehavior);
  void removeObserver(void* observer, const std::string& name);
  // Calls each matching observer, in the order they were added.
  void postNotification(const std::string& name, const void* object = nullptr,
                        const void* userInfo = nullptr);

 private:
  struct Observer {
    void* observer;
    Callback callback;
    std::string name;
    const void* object;
    int suspensionBehavior;
  };
  std::vector<Observer> observers_;
};

}  // namespace ljp
