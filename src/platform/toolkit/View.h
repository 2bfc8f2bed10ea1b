// A rectangular view in a tree of views: geometry, appearance, ordered subviews, hit-testing, the responder
// chain for touches and key presses, and animation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/base/Object.h"
#include "platform/toolkit/Accessibility.h"
#include "platform/toolkit/Color.h"
#include "platform/toolkit/Filter.h"
#include "platform/toolkit/KeyPress.h"

namespace ljp {

class Touch;
class Event;
class Window;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// The drawing layer's own values.
struct Layer {
  double cornerRadius{0};
  double borderWidth{0};
  std::optional<Color> borderColor{Color::black()};
  std::shared_ptr<const FilterArray> filters;
  bool shouldRasterize{false};
};

enum AutoresizingMask : int {
  kAutoresizingNone = 0,
  kAutoresizingFlexibleLeftMargin = 1,
  kAutoresizingFlexibleWidth = 2,
  kAutoresizingFlexibleRightMargin = 4,
  kAutoresizingFlexibleTopMargin = 8,
  kAutoresizingFlexibleHeight = 16,
  kAutoresizingFlexibleBottomMargin = 32,
};

class View : public Object {
 public:
  // A plain view with that frame (`init` is a zero frame).
  static std::shared_ptr<View> create(Rect frame = kZeroRect);
  explicit View(Rect frame = kZeroRect);
  ~View() override;

  const char* className() const override { return "View"; }

  // Geometry. The frame is in the superview's space; for a transformed view it is the box around the turned
  // bounds. The transform turns the view about its centre.
  Rect frame() const;
  void setFrame(Rect frame);
  Rect bounds() const { return bounds_; }
  void setBounds(Rect bounds);
  Point center() const { return center_; }
  void setCenter(Point center) { center_ = center; }
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& t) { transform_ = t; }

  // Appearance.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  // The alpha drawn now: differs from alpha() only while an animation of it runs.
  double presentationAlpha() const;
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
  int autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(int mask) { autoresizingMask_ = mask; }
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }

  // The field under which the owner holds this view; shown in the host's dump.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // The tree. The superview is held weakly, subviews strongly, back to front.
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<View>& view);  // on top; moved if it has another superview
  void insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index);
  void removeFromSuperview();
  // The window at the root of this view's tree, or nullptr.
  std::shared_ptr<Window> window() const;

  // Point conversion between this view's bounds space and another view's, through every ancestor's frame and
  // transform. A null `other` means the space of the window at the root (or of the topmost ancestor).
  Point convertPointToView(Point p, const View* other) const;
  Point convertPointFromView(Point p, const View* other) const;
  // This view's point in its superview's space, and back.
  Point pointToSuperview(Point p) const;
  Point pointFromSuperview(Point p) const;

  // The deepest visible descendant (or this view) whose bounds contain `p`, given in this view's space;
  // hidden views and what lies in them are skipped. nullptr when `p` is outside.
  std::shared_ptr<View> hitTest(Point p);
  bool pointInside(Point p) const;

  // Touch handling. A view that does not handle a phase passes it to its superview.
  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);

  // Key presses go to the key window's first responder. A view that can take that part makes itself the first
  // responder of its window (false when it cannot, or is in no window); it stops being one when it resigns,
  // when another view of the window becomes it, or when it or an ancestor leaves the window's tree.
  virtual bool canBecomeFirstResponder() const { return false; }
  bool becomeFirstResponder();
  void resignFirstResponder();
  bool isFirstResponder() const;
  // Handles one press: true when handled; false leaves it to the next responder, the superview.
  virtual bool keyPressed(const KeyPress& /*press*/) { return false; }

  // Runs `animations` at once; every alpha it changes is then drawn moving from the old value to the new one
  // over `duration` seconds of the main queue's clock. An alpha already moving starts again from the value
  // drawn now; a change made outside an animation ends the one in flight. Nested blocks keep their own
  // durations.
  static void animateWithDuration(double duration, const std::function<void()>& animations);

  // What a screen reader reads. An element is read as one thing, its label, and what lies in it is not read
  // apart; a view that is not an element is a container, read through what it holds (a role of its own, a
  // list say, makes it a node a reader can name; without one it only groups).
  bool isAccessibilityElement() const { return accessibilityElement_; }
  void setIsAccessibilityElement(bool element) { accessibilityElement_ = element; }
  virtual std::u16string accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::u16string label) { accessibilityLabel_ = std::move(label); }
  AccessibilityRole accessibilityRole() const { return accessibilityRole_; }
  void setAccessibilityRole(AccessibilityRole role) { accessibilityRole_ = role; }
  // Whether the element is the one its list has chosen (a reader says "selected").
  virtual bool isAccessibilitySelected() const { return false; }
  // A reader's activate: true when the view handled it. A view that does not is tapped at its centre by
  // whoever asked (Application::accessibilityActivate), as a finger would.
  virtual bool accessibilityActivate() { return false; }

  // The common members of the host's dump (class, name, geometry, appearance); subclasses add theirs.
  void describe(Description& out) const override;

 protected:
  // Called after the bounds size changed, once the subviews have been resized by their autoresizing masks.
  virtual void boundsSizeChanged(Size /*old*/) {}

 private:
  // An alpha change drawn over time by the main queue's clock.
  struct AlphaAnimation {
    double from{0};
    double to{0};
    std::int64_t start{0};
    std::int64_t duration{0};
  };
  friend class AnimationCapture;

  void resizeSubviews(Size oldSize);
  void detachFromSuperview();

  Point center_;
  Rect bounds_;
  AffineTransform transform_;
  bool hidden_{false};
  double alpha_{1.0};
  std::optional<Color> backgroundColor_;
  bool clipsToBounds_{false};
  int autoresizingMask_{kAutoresizingNone};
  Layer layer_;
  std::string name_;
  std::u16string accessibilityLabel_;
  AccessibilityRole accessibilityRole_{AccessibilityRole::None};
  bool accessibilityElement_{false};
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::optional<AlphaAnimation> alphaAnimation_;
};

}  // namespace ljp
