// A top-level view on the screen. New windows are hidden; the screen lists every window that exists but holds
// none of them, so a window its owner drops is gone. One window at a time is the key window, the one that key
// presses are sent to; each window keeps its first responder, the view in its tree that receives them first.
#pragma once

#include <memory>
#include <vector>

#include "platform/toolkit/View.h"
#include "platform/toolkit/ViewController.h"

namespace ljp {

inline constexpr double kWindowLevelNormal = 0.0;
inline constexpr double kWindowLevelStatusBar = 1000.0;

class Window : public View {
 public:
  static std::shared_ptr<Window> create(Rect frame);
  explicit Window(Rect frame);
  ~Window() override;

  const char* className() const override { return "Window"; }

  double windowLevel() const { return level_; }
  void setWindowLevel(double level) { level_ = level; }
  const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
  void setRootViewController(std::shared_ptr<ViewController> controller) {
    rootViewController_ = std::move(controller);
  }

  // Every window that exists, lowest level first (creation order among equal levels).
  static std::vector<std::shared_ptr<Window>> allWindows();

  // Makes this window the key window, in place of any other; the key window is held weakly, so a window its
  // owner drops stops being key.
  void makeKeyWindow();
  bool isKeyWindow() const;
  // The key window, or nullptr when none was made key or it is gone.
  static std::shared_ptr<Window> keyWindow();
  // Forgets the key window (for tests).
  static void resetKeyWindowForTesting();
  // The view that receives this window's key presses first, or nullptr.
  std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }

  void describe(Description& out) const override;

 protected:
  // Subclasses that are made by `create` of their own call this once they are owned.
  void registerWithScreen();

 private:
  friend class View;
  double level_{kWindowLevelNormal};
  std::shared_ptr<ViewController> rootViewController_;
  std::weak_ptr<View> firstResponder_;
};

}  // namespace ljp
