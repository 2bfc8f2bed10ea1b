#include "platform/services/Application.h"

#include "platform/toolkit/View.h"
#include "platform/toolkit/Window.h"

namespace ljp {

Application& Application::sharedApplication() {
  static auto* application = new Application;
  return *application;
}

void Application::launchApplicationWithIdentifier(const std::u16string& identifier, bool suspended) {
  // The handler is copied first: it may replace itself while it runs.
  auto handler = launchHandler_;
  if (handler) handler(identifier, suspended);
}

bool Application::accessibilityActivate(const std::shared_ptr<View>& view) {
  if (!view) return false;
  // The activation may tear the view's tree down.
  const auto protector = view;
  if (view->accessibilityActivate()) return true;
  const auto window = view->window();
  if (!window || window->isHidden() || activeTouch_ || unhandledTouchActive_) return false;
  const Rect bounds = view->bounds();
  const Point centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
  const Point onScreen = window->pointToSuperview(view->convertPointToView(centre, nullptr));
  sendTouch(TouchPhase::Began, onScreen);
  if (!activeTouch_) return false;
  sendTouch(TouchPhase::Ended, onScreen);
  return true;
}

void Application::resetForTesting() {
  auto touch = std::move(activeTouch_);
  auto handler = std::move(launchHandler_);
  activeTouch_.reset();
  launchHandler_ = nullptr;
  unhandledTouchHandler_ = nullptr;
  unhandledTouchActive_ = false;
  Window::resetKeyWindowForTesting();
}

void Application::reportUnhandledTouch(TouchPhase phase, Point screenPoint) {
  unhandledTouchActive_ = phase == TouchPhase::Began || phase == TouchPhase::Moved;
  // A copy: the handler may replace itself while it runs.
  auto handler = unhandledTouchHandler_;
  if (handler) handler(phase, screenPoint);
}

namespace {

void deliver(TouchPhase phase, const std::shared_ptr<Touch>& touch) {
  // Whatever the handler does to the tree, the view, its window and the touch stay alive until it returns.
  auto view = touch->view();
  auto window = touch->window();
  auto keepTouch = touch;
  if (!view) return;
  TouchSet touches{touch};
  Event event(touches);
  switch (phase) {
    case TouchPhase::Began:
      view->touchesBegan(touches, event);
      break;
    case TouchPhase::Moved:
      view->touchesMoved(touches, event);
      break;
    case TouchPhase::Ended:
      view->touchesEnded(touches, event);
      break;
    case TouchPhase::Cancelled:
      view->touchesCancelled(touches, event);
      break;
  }
}

}  // namespace

void Application::sendTouch(TouchPhase phase, Point screenPoint) {
  if (phase == TouchPhase::Began) {
    // The held finger keeps its touch, on a window or fallen through to the home screen: a view takes one
    // touch at a time and ignores further fingers.
    if (activeTouch_ || unhandledTouchActive_) return;
    auto windows = Window::allWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      const auto& window = *it;
      if (window->isHidden() || !rectContainsPoint(window->frame(), screenPoint)) continue;
      Point inWindow = window->pointFromSuperview(screenPoint);
      auto view = window->hitTest(inWindow);
      if (!view) continue;
      auto touch = std::make_shared<Touch>(window, view, inWindow);
      activeTouch_ = touch;
      deliver(TouchPhase::Began, touch);
      return;
    }
    if (unhandledTouchHandler_) reportUnhandledTouch(TouchPhase::Began, screenPoint);
    return;
  }
  if (unhandledTouchActive_) {
    reportUnhandledTouch(phase, screenPoint);
    return;
  }

  // A move or a lift without a touch that began on a window has nowhere to go.
  auto touch = activeTouch_;
  if (!touch) return;
  auto window = touch->window();
  Point inWindow = window ? window->pointFromSuperview(screenPoint) : screenPoint;
  touch->update(phase, inWindow);
  // The touch is over before its last phase is delivered, so a handler may begin a new one.
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) activeTouch_.reset();
  // A window hidden under the finger (its owner took it down or replaced it) shows nothing the finger could
  // still mean; its view may have been removed from it as well. The touch is held to its end all the same,
  // so that a further finger is still a second one.
  if (!window || window->isHidden()) return;
  deliver(phase, touch);
}

std::shared_ptr<Window> Application::keyWindow() const {
  return Window::keyWindow();
}

bool Application::sendKeyPress(const KeyPress& press) {
  auto window = keyWindow();
  if (!window || window->isHidden()) return false;
  std::shared_ptr<View> responder = window->firstResponder();
  if (!responder) responder = window;
  // `responder` holds the view that handles the press until it returns, whatever it does to the tree; only
  // then is its superview taken, so a view that left the tree passes the press to nobody.
  while (responder) {
    if (responder->keyPressed(press)) return true;
    responder = responder->superview();
  }
  return false;
}

}  // namespace ljp
