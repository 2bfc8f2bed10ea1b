/*
 * Builds the overlay window, gives it its accessibility role and label and registers it with the
 * screen.
 */
#include "controller/LJWindow.h"

std::shared_ptr<LJWindow> LJWindow::create(ljp::Rect frame) {
  auto window = std::make_shared<LJWindow>(frame);
  window->setAccessibilityRole(ljp::AccessibilityRole::Window);
  window->setAccessibilityLabel(u"Letterjump");
  window->registerWithScreen();
  return window;
}
