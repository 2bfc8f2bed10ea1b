// What the toolkit tells a screen reader's host beyond each view's own accessibility values: which element
// the user has reached (a handler the host installs), and the role a view plays.
#pragma once

#include <functional>
#include <memory>

namespace ljp {

class View;

// What a view is to a screen reader. `None` is a plain container, read only through what it holds.
enum class AccessibilityRole { None, Button, List, ListItem, Heading, Window, StaticText };

class Accessibility {
 public:
  // Told each time the user's finger, pointer or keys reach an element, so that a reader can speak it. The
  // toolkit never reaches up to the host: without a handler nothing happens.
  using FocusHandler = std::function<void(const std::shared_ptr<View>& element)>;
  static void setFocusHandler(FocusHandler handler);
  static void focusMoved(const std::shared_ptr<View>& element);
};

}  // namespace ljp
