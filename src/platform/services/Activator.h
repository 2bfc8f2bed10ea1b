// The activation-event service: listeners registered by name receive activation and deactivation events.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ljp {

class Activator;

class ActivationEvent {
 public:
  bool isHandled() const { return handled_; }
  void setHandled(bool handled) { handled_ = handled; }

 private:
  bool handled_{false};
};

class ActivationListener {
 public:
  virtual ~ActivationListener() = default;
  virtual void activatorReceiveEvent(Activator* activator, ActivationEvent* event) = 0;
  virtual void activatorReceiveDeactivateEvent(Activator* activator, ActivationEvent* event) = 0;
};

class Activator {
 public:
  static Activator& sharedInstance();

  // The service keeps the listener for the life of the process; a second listener under a name replaces the
  // first.
  void registerListener(std::shared_ptr<ActivationListener> listener, const std::string& name);
  std::shared_ptr<ActivationListener> listenerForName(const std::string& name) const;

  // Host side: deliver an event to the listener of that name. false when none is registered.
  bool sendActivationEvent(const std::string& name);
  // Host side: run before each activation event is delivered, so that what the host reads of the desktop
  // (its motion and transparency settings) is current when the launcher shows.
  void setWillActivateHandler(std::function<void()> handler) { willActivate_ = std::move(handler); }
  // The event's handled flag after delivery (false when no listener is registered).
  bool sendDeactivationEvent(const std::string& name);

  void resetForTesting();  // for tests

 private:
  std::map<std::string, std::shared_ptr<ActivationListener>> listeners_;
  std::function<void()> willActivate_;
};

}  // namespace ljp
