#include "controller/LJWindow.h"

std::shared_ptr<LJWindow> LJWindow::create(ljp::Rect frame) {
  auto window = std::make_shared<LJWindow>(frame);
  window->registerWithScreen();
  return window;
}
