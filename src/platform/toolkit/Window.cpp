/*
 * Tracks which windows exist and which one is key through weak pointers that last as long as the
 * process, so neither record keeps a window alive. create makes a window and then registers it.
 * allWindows turns the live entries into owning pointers in level order, and a destroyed window's
 * entry is pruned as it goes.
 */
#include "platform/toolkit/Window.h"

#include <algorithm>

namespace ljp {

namespace {

// The screen's list of windows in creation order. It holds none of them. It is never destroyed, so that a
// window that outlives static destruction (one a process-wide object owns) can still leave it.
std::vector<std::weak_ptr<Window>>& registry() {
  static auto* windows = new std::vector<std::weak_ptr<Window>>;
  return *windows;
}

void pruneRegistry() {
  std::erase_if(registry(), [](const std::weak_ptr<Window>& w) { return w.expired(); });
}

}  // namespace

std::shared_ptr<Window> Window::create(Rect frame) {
  auto window = std::make_shared<Window>(frame);
  window->registerWithScreen();
  return window;
}

Window::Window(Rect frame) : View(frame) {
  setHidden(true);
}

// The last owner is gone by now, so this window's own weak entry has expired and the prune drops
// it.
Window::~Window() {
  pruneRegistry();
}

void Window::registerWithScreen() {
  // While a constructor runs there is no owner yet and the lock gives null, so registration has to
  // follow make_shared.
  auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
  if (!self) return;
  pruneRegistry();
  auto& windows = registry();
  for (auto& w : windows)
    if (w.lock() == self) return;
  windows.push_back(self);
}

std::vector<std::shared_ptr<Window>> Window::allWindows() {
  std::vector<std::shared_ptr<Window>> windows;
  for (auto& w : registry())
    if (auto window = w.lock()) windows.push_back(std::move(window));
  // The sort must be stable: levels 0, 1000, 0 in creation order come out as first, third, second.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
  return windows;
}

namespace {

std::weak_ptr<Window>& keyWindowLink() {
  static std::weak_ptr<Window> link;
  return link;
}

}  // namespace

void Window::makeKeyWindow() {
  auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
  if (self) keyWindowLink() = self;
}

bool Window::isKeyWindow() const {
  return keyWindow().get() == this;
}

std::shared_ptr<Window> Window::keyWindow() {
  return keyWindowLink().lock();
}

void Window::resetKeyWindowForTesting() {
  keyWindowLink().reset();
}

void Window::describe(Description& out) const {
  View::describe(out);
  out.set("level", level_);
  if (rootViewController_)
    out.set("rootViewController", rootViewController_->className());
  else
    out.set("rootViewController", nullptr);
}

}  // namespace ljp
