/*
 * Mirrors the shown window's views as ATK nodes and signals the differences to a reader. Showing a
 * window makes its node, hangs it under the application's root and syncs; a sync walks the views,
 * finds or makes a node for each, compares each node's children with the new list, then retires
 * the nodes that the walk did not reach. The map from view to node holds one reference to each
 * node and each parent's child list holds another. Focus and placement queries rest on that map,
 * so focus syncs before it looks a view up.
 */
#include "access/AccessTree.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "access/AccessibleNode.h"
#include "platform/base/Utf.h"
#include "platform/services/Application.h"

namespace host::access {

namespace {

// ATK's root callback takes no argument, so it finds its tree through this pointer; while it is
// null the callback answers null.
AccessTree* installedTree = nullptr;

AtkObject* installedRoot() {
  return installedTree ? installedTree->root() : nullptr;
}

const gchar* toolkitName() {
  return "letterjump";
}

const gchar* toolkitVersion() {
  return "1.0";
}

// The views a reader finds directly under `view`: elements and named containers; a plain container only
// groups, so what it holds is found in its place. Hidden views and what they hold are not there to read.
void exposedSubviews(const ljp::View& view, std::vector<std::shared_ptr<ljp::View>>& out) {
  for (const auto& sub : view.subviews()) {
    if (!sub || sub->isHidden() || sub->alpha() <= 0) continue;
    if (sub->isAccessibilityElement() || sub->accessibilityRole() != ljp::AccessibilityRole::None)
      out.push_back(sub);
    else
      exposedSubviews(*sub, out);
  }
}

// Read only when a node is made: a view whose role changes later keeps the kind its node began
// with.
NodeKind kindOf(const ljp::View& view) {
  switch (view.accessibilityRole()) {
    case ljp::AccessibilityRole::Button:
    case ljp::AccessibilityRole::ListItem:
      return NodeKind::Pressable;
    case ljp::AccessibilityRole::List:
      return NodeKind::List;
    case ljp::AccessibilityRole::Window:
      return NodeKind::Window;
    default:
      return NodeKind::Plain;
  }
}

}  // namespace

AccessTree::AccessTree() : root_(newNode(NodeKind::Application, nullptr, this)) {
  atk_object_set_name(root_, "letterjump");
  // A fresh node takes children without signalling them. The root is never fresh, so even its
  // first window is announced.
  nodeData(root_).fresh = false;
}

AccessTree::~AccessTree() {
  // The root must still be alive here, as hiding takes the window out of its children. Its tree
  // pointer is cleared next because others may hold the root beyond the last line.
  hide();
  nodeData(root_).tree = nullptr;
  if (installedTree == this) installedTree = nullptr;
  g_object_unref(root_);
}

void AccessTree::install() {
  auto* klass = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  klass->get_root = installedRoot;
  klass->get_toolkit_name = toolkitName;
  klass->get_toolkit_version = toolkitVersion;
  installedTree = this;
}

void AccessTree::show(const std::shared_ptr<ljp::Window>& window, Placement placement) {
  if (!window) return;
  // The same window shown again only moves or changes: it is synced at its new placement, without
  // a second "create" or "activate".
  if (window_ && shownWindow_.lock() == window) {
    placement_ = placement;
    sync();
    return;
  }
  hide();
  shownWindow_ = window;
  placement_ = placement;
  window_ = nodeFor(window);
  // The window joins the root while still fresh, so a reader is told of the window once, and the
  // sync that follows fills it without a signal for each view.
  setChildren(root_, {window_});
  sync();
  g_signal_emit_by_name(window_, "create");
  atk_object_notify_state_change(window_, ATK_STATE_ACTIVE, TRUE);
  g_signal_emit_by_name(window_, "activate");
}

void AccessTree::hide() {
  if (!window_) return;
  // Cleared before the signals go out, so that a listener asking back already finds no active
  // window and no focus. The local pointer stays valid after the root lets go of its child,
  // because the map still holds the node until it is retired below.
  AtkObject* window = window_;
  window_ = nullptr;
  focused_ = nullptr;
  atk_object_notify_state_change(window, ATK_STATE_ACTIVE, FALSE);
  g_signal_emit_by_name(window, "deactivate");
  setChildren(root_, {});
  g_signal_emit_by_name(window, "destroy");
  // The window left the application: a reader drops what it held, with no word for each node.
  auto nodes = std::move(nodes_);
  nodes_.clear();
  for (auto& [view, node] : nodes) retire(node, false);
  shownWindow_.reset();
}

AtkObject* AccessTree::nodeOf(const ljp::View* view) const {
  const auto found = nodes_.find(view);
  return found == nodes_.end() ? nullptr : found->second;
}

AtkObject* AccessTree::nodeFor(const std::shared_ptr<ljp::View>& view) {
  // Indexing inserts a null slot for an unknown view, which is filled below; the new node's first
  // reference then belongs to the map.
  auto& slot = nodes_[view.get()];
  // A view freed and another made at its address is another view.
  if (slot && nodeData(slot).view.lock() != view) {
    retire(slot);
    slot = nullptr;
  }
  if (!slot) slot = newNode(kindOf(*view), view, this);
  return slot;
}

void AccessTree::sync() {
  if (!window_) return;
  const auto window = shownWindow_.lock();
  if (!window || window->isHidden()) {
    hide();
    return;
  }
  // The window's node is listed first because the walk adds only what lies beneath it; otherwise
  // the sweep below would retire it.
  std::vector<AtkObject*> seen{window_};
  syncChildren(window_, *window, seen);
  // Done only after the whole walk, so that nodes made in this pass are filled silently, while
  // later changes to their children are signalled.
  for (AtkObject* node : seen) nodeData(node).fresh = false;
  const std::unordered_set<AtkObject*> live(seen.begin(), seen.end());
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (live.count(it->second)) {
      ++it;
      continue;
    }
    // The focus is a bare pointer with no reference of its own, so it must be dropped before the
    // node may be freed.
    if (focused_ == it->second) focused_ = nullptr;
    retire(it->second);
    it = nodes_.erase(it);
  }
}

// Works from the bottom up: a child's own children are set before the child is attached to `node`,
// so a new subtree is complete when it is announced. An element is read as one thing, so nothing
// beneath it is walked.
void AccessTree::syncChildren(AtkObject* node, const ljp::View& view, std::vector<AtkObject*>& seen) {
  std::vector<std::shared_ptr<ljp::View>> views;
  exposedSubviews(view, views);
  // A list's title is read before its entries, wherever it lies among its subviews.
  std::stable_partition(views.begin(), views.end(), [](const std::shared_ptr<ljp::View>& sub) {
    return sub->accessibilityRole() == ljp::AccessibilityRole::Heading;
  });
  std::vector<AtkObject*> children;
  children.reserve(views.size());
  for (const auto& sub : views) {
    AtkObject* child = nodeFor(sub);
    const std::string name = ljp::utf8FromUtf16(sub->accessibilityLabel());
    const char* had = atk_object_get_name(child);
    // Set only when different, so that an unchanged label causes no name notification at each
    // sync.
    if (!had || name != had) atk_object_set_name(child, name.c_str());
    children.push_back(child);
    seen.push_back(child);
    if (!sub->isAccessibilityElement()) syncChildren(child, *sub, seen);
  }
  setChildren(node, std::move(children));
}

// Holds one reference for each listed child. From [A, B, C] to [C, D], B is removed at index 1 and
// A at 0, C keeps its reference, D gains one and is announced at 1. A mere change of order is
// stored but not signalled.
void AccessTree::setChildren(AtkObject* node, std::vector<AtkObject*> children) {
  auto& data = nodeData(node);
  if (data.children == children) return;
  const std::unordered_set<AtkObject*> kept(children.begin(), children.end());
  const std::unordered_set<AtkObject*> had(data.children.begin(), data.children.end());
  // Removals are told from the end, so that each index is still right when it is told.
  for (std::size_t i = data.children.size(); i-- > 0;) {
    AtkObject* child = data.children[i];
    if (kept.count(child)) continue;
    data.children.erase(data.children.begin() + static_cast<std::ptrdiff_t>(i));
    g_signal_emit_by_name(node, "children-changed::remove", static_cast<guint>(i), child);
    g_object_unref(child);
  }
  for (AtkObject* child : children)
    if (!had.count(child)) g_object_ref(child);
  data.children = std::move(children);
  for (std::size_t i = 0; i < data.children.size(); ++i) {
    AtkObject* child = data.children[i];
    if (!child->accessible_parent)
      child->accessible_parent = ATK_OBJECT(g_object_ref(node));  // a new node: no one to tell
    else if (child->accessible_parent != node)
      atk_object_set_parent(child, node);
    if (!had.count(child) && !data.fresh)
      g_signal_emit_by_name(node, "children-changed::add", static_cast<guint>(i), child);
  }
}

// Drops the map's reference, so the caller must also take the node out of the map. Someone outside
// may still hold the node; it then stays as a defunct object with no tree to ask.
void AccessTree::retire(AtkObject* node, bool tell) {
  auto& data = nodeData(node);
  if (!data.defunct) {
    data.defunct = true;
    if (tell) atk_object_notify_state_change(node, ATK_STATE_DEFUNCT, TRUE);
  }
  // Children hold their parent; letting them go ends the cycle.
  auto children = std::move(data.children);
  data.children.clear();
  for (AtkObject* child : children) g_object_unref(child);
  data.tree = nullptr;
  g_object_unref(node);
}

void AccessTree::focus(const std::shared_ptr<ljp::View>& element) {
  if (!window_ || !element) return;
  // The element may have appeared since the last sync and have no node yet. This sync may also
  // hide the tree, after which the lookup finds nothing.
  sync();
  AtkObject* node = nodeOf(element.get());
  if (node && node != focused_) setFocused(node);
}

void AccessTree::setFocused(AtkObject* node) {
  AtkObject* old = focused_;
  // Assigned before any signal, so that a listener asking which node has the focus gets the new
  // one. The loss is told before the gain.
  focused_ = node;
  if (old) {
    atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
    // Losing the focus also ends the selected state, unless the view is itself marked selected or
    // is already gone; for a view that is gone, the loss is told.
    const auto view = nodeData(old).view.lock();
    if (!view || !view->isAccessibilitySelected())
      atk_object_notify_state_change(old, ATK_STATE_SELECTED, FALSE);
  }
  AtkObject* parent = atk_object_get_parent(node);
  if (parent && isNode(parent) && nodeData(parent).kind == NodeKind::List) {
    g_signal_emit_by_name(parent, "selection-changed");
    g_signal_emit_by_name(parent, "active-descendant-changed", node);
  }
  const auto view = nodeData(node).view.lock();
  if (view && view->isAccessibilitySelected()) atk_object_notify_state_change(node, ATK_STATE_SELECTED, TRUE);
  atk_object_notify_state_change(node, ATK_STATE_FOCUSED, TRUE);
}

// Takes the box around all four corners, since a transform may turn the view and put any corner
// outermost. With scale 2 and a placement at x 100, a view from 10 to 60 points starts at pixel
// 120 and is 100 wide. False, with `out` untouched, once the window is gone.
bool AccessTree::pixelRect(const ljp::View& view, AtkCoordType type, ljp::Rect* out) const {
  const auto window = shownWindow_.lock();
  if (!window) return false;
  const ljp::Rect bounds = view.bounds();
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (double x : {bounds.origin.x, bounds.origin.x + bounds.size.width}) {
    for (double y : {bounds.origin.y, bounds.origin.y + bounds.size.height}) {
      // Through every ancestor's frame and transform to the window, then to the screen.
      const ljp::Point p = window->pointToSuperview(view.convertPointToView({x, y}, nullptr));
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  }
  const double scale = placement_.scale;
  double originX = placement_.x, originY = placement_.y;
  if (type != ATK_XY_SCREEN) {
    // The overlay's own window covers the output; a parent's place is taken off for ATK_XY_PARENT.
    originX = -window->frame().origin.x * scale;
    originY = -window->frame().origin.y * scale;
    if (type == ATK_XY_PARENT) {
      AtkObject* node = nodeOf(&view);
      AtkObject* parent = node ? atk_object_get_parent(node) : nullptr;
      const auto parentView = parent && isNode(parent) ? nodeData(parent).view.lock() : nullptr;
      ljp::Rect parentRect;
      // The parent is asked for in window coordinates, whatever type was wanted here, so the
      // recursion goes one level and both places share an origin before they are subtracted.
      if (parentView && parentView.get() != &view && pixelRect(*parentView, ATK_XY_WINDOW, &parentRect)) {
        originX -= parentRect.origin.x;
        originY -= parentRect.origin.y;
      }
    }
  }
  *out = ljp::makeRect(std::round(originX + left * scale), std::round(originY + top * scale),
                       std::round((right - left) * scale), std::round((bottom - top) * scale));
  return true;
}

void AccessTree::press(const std::shared_ptr<ljp::View>& view) {
  if (pressHandler_)
    pressHandler_(view);
  else
    ljp::Application::sharedApplication().accessibilityActivate(view);
}

}  // namespace host::access
