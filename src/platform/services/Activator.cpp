/*
 * Keeps one listener per name and hands events to it synchronously, on the caller's stack.
 * Registering a null listener removes the name.
 */
#include "platform/services/Activator.h"

namespace ljp {

Activator& Activator::sharedInstance() {
  static auto* activator = new Activator;
  return *activator;
}

void Activator::registerListener(std::shared_ptr<ActivationListener> listener, const std::string& name) {
  if (!listener) {
    listeners_.erase(name);
    return;
  }
  listeners_[name] = std::move(listener);
}

std::shared_ptr<ActivationListener> Activator::listenerForName(const std::string& name) const {
  auto it = listeners_.find(name);
  return it == listeners_.end() ? nullptr : it->second;
}

bool Activator::sendActivationEvent(const std::string& name) {
  // Held for the call: the listener may be replaced while it handles the event.
  auto listener = listenerForName(name);
  if (!listener) return false;
  // Runs only once a listener is found, and from a copy, so the handler may replace itself. A
  // listener it registers under this name misses the current event.
  if (const auto prepare = willActivate_) prepare();
  ActivationEvent event;
  listener->activatorReceiveEvent(this, &event);
  return true;
}

bool Activator::sendDeactivationEvent(const std::string& name) {
  auto listener = listenerForName(name);
  if (!listener) return false;
  ActivationEvent event;
  listener->activatorReceiveDeactivateEvent(this, &event);
  return event.isHandled();
}

void Activator::resetForTesting() {
  // The old listeners are destroyed on return, when the table and handler are already cleared.
  auto dropped = std::move(listeners_);
  listeners_.clear();
  willActivate_ = nullptr;
}

}  // namespace ljp
