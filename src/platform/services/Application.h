// The application object of the home-screen process: it launches applications, turns the finger's positions
// on the glass into touches delivered to views, and delivers a hardware keyboard's presses.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/Geometry.h"
#include "platform/toolkit/KeyPress.h"
#include "platform/toolkit/Touch.h"

namespace ljp {

class Application {
 public:
  static Application& sharedApplication();

  // Asks the host to launch (or bring forward) the application; nothing is reported back.
  void launchApplicationWithIdentifier(const std::u16string& identifier, bool suspended);
  using LaunchHandler = std::function<void(const std::u16string& identifier, bool suspended)>;
  void setLaunchHandler(LaunchHandler handler) { launchHandler_ = std::move(handler); }

  // One finger at `screenPoint`. A touch begins in the view that the point hits in the topmost visible window
  // that contains it, and every later phase of it goes to that same view. The views and the window involved
  // are held until the delivery returns, whatever the handlers do to the tree. One finger is tracked: while
  // it is held, a further touch-down is a second finger, which the view holding the first ignores, so nothing
  // is delivered and the held touch goes on; the next move, lift or cancel is the held finger's. A cancel is
  // the system ending the touch and reaches the view as such. A move, lift or cancel with no touch in
  // progress goes nowhere. A window whose views the point misses (a turned root, say) lets the touch through
  // to the windows below it. Once the touch's window is hidden, its view is off the screen: the finger's
  // later phases still end the touch but reach no view, so a lift there acts on nothing the user can see.
  void sendTouch(TouchPhase phase, Point screenPoint);
  bool hasActiveTouch() const { return static_cast<bool>(activeTouch_); }
  // Told of every phase of a touch that began where no window took it, at points on the screen: such a touch
  // falls through to the home screen, which the host draws beneath every window; it is the held finger as
  // much as one on a window.
  using UnhandledTouchHandler = std::function<void(TouchPhase phase, Point screenPoint)>;
  void setUnhandledTouchHandler(UnhandledTouchHandler handler) {
    unhandledTouchHandler_ = std::move(handler);
  }

  // One key press. It goes to the key window's first responder (to the key window itself when it has none);
  // a responder that does not handle it passes it to its superview, and so on up to the window. Each
  // responder is held while it handles the press, and its superview is asked for once it returns: a responder
  // that took itself out of the tree ends the chain. True when a responder handled the press; false when none
  // did, or when there is no key window or it is hidden.
  bool sendKeyPress(const KeyPress& press);
  // The key window, or nullptr when none was made key or it is gone.
  std::shared_ptr<Window> keyWindow() const;

  // A screen reader's activate on `view`: the view's own accessibilityActivate, else a tap (a touch begun
  // and lifted) at its centre, as a finger would give it. False when neither could be done: the view is in
  // no shown window, or a finger is held.
  bool accessibilityActivate(const std::shared_ptr<View>& view);

  // Forgets the active touch without delivering anything, the key window and the handlers (for tests).
  void resetForTesting();

 private:
  Application() = default;
  void reportUnhandledTouch(TouchPhase phase, Point screenPoint);

  LaunchHandler launchHandler_;
  std::shared_ptr<Touch> activeTouch_;
  UnhandledTouchHandler unhandledTouchHandler_;
  bool unhandledTouchActive_{false};
};

}  // namespace ljp
