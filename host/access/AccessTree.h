// The accessible tree a screen reader walks: the application "letterjump" and, while the overlay shows, its
// window with the views a reader reads, kept in step with the views and told of as the user moves.
#pragma once

#include <atk/atk.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/toolkit/View.h"
#include "platform/toolkit/Window.h"

namespace host::access {

class AccessTree {
 public:
  // Where the screen's points lie in pixels: the output's top-left corner and the pixels per point.
  struct Placement {
    double x{0};
    double y{0};
    double scale{1};
  };

  AccessTree();
  ~AccessTree();
  AccessTree(const AccessTree&) = delete;
  AccessTree& operator=(const AccessTree&) = delete;

  // The application's node, what AtkUtil's root answers while this tree is the installed one.
  AtkObject* root() const { return root_; }
  // Makes this tree the process's accessible application (AtkUtil's root and toolkit name). One at a time.
  void install();

  // The overlay's window shows (the window activates) or goes (it deactivates and leaves the application).
  void show(const std::shared_ptr<ljp::Window>& window, Placement placement);
  void hide();
  bool isShown() const { return window_ != nullptr; }
  // Brings the nodes in step with the shown views: new views get nodes, gone ones leave their parents (each
  // told to a reader), and names follow the labels.
  void sync();
  // The element a finger, the pointer or a key reached: it takes the focus and its list's selection.
  void focus(const std::shared_ptr<ljp::View>& element);

  // What the nodes ask.
  bool isFocused(AtkObject* node) const { return node && node == focused_; }
  bool isActive(AtkObject* node) const { return node && node == window_; }
  bool pixelRect(const ljp::View& view, AtkCoordType type, ljp::Rect* out) const;
  // A reader's "press": done by the handler (AccessBridge defers it to the main loop), else at once.
  using PressHandler = std::function<void(const std::shared_ptr<ljp::View>&)>;
  void setPressHandler(PressHandler handler) { pressHandler_ = std::move(handler); }
  void press(const std::shared_ptr<ljp::View>& view);

  // The node of a shown view, or nullptr (for tests and the focus).
  AtkObject* nodeOf(const ljp::View* view) const;

 private:
  AtkObject* nodeFor(const std::shared_ptr<ljp::View>& view);
  void syncChildren(AtkObject* node, const ljp::View& view, std::vector<AtkObject*>& seen);
  void setChildren(AtkObject* node, std::vector<AtkObject*> children);
  // The node's view went: the node is defunct (told when `tell`) and let go.
  void retire(AtkObject* node, bool tell = true);
  void setFocused(AtkObject* node);

  AtkObject* root_;
  AtkObject* window_{nullptr};
  AtkObject* focused_{nullptr};
  std::weak_ptr<ljp::Window> shownWindow_;
  Placement placement_;
  std::unordered_map<const ljp::View*, AtkObject*> nodes_;  // each held
  PressHandler pressHandler_;
};

}  // namespace host::access
