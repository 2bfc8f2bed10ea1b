#include "platform/toolkit/Accessibility.h"

namespace ljp {

namespace {

Accessibility::FocusHandler& focusHandler() {
  static auto* handler = new Accessibility::FocusHandler;
  return *handler;
}

}  // namespace

void Accessibility::setFocusHandler(FocusHandler handler) {
  focusHandler() = std::move(handler);
}

void Accessibility::focusMoved(const std::shared_ptr<View>& element) {
  // Copied first: the handler may replace itself.
  const auto handler = focusHandler();
  if (handler && element) handler(element);
}

}  // namespace ljp
