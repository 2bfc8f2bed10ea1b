// The ATK object a screen reader sees for one shown view (or for the application itself): its children as the
// tree last found them, its states, its place on the screen, and the "press" action of items and buttons.
#pragma once

#include <atk/atk.h>

#include <memory>
#include <vector>

#include "platform/toolkit/View.h"

namespace host::access {

class AccessTree;

// Which ATK interfaces a node implements beyond AtkComponent: an item or a button can be pressed, a list
// says which of its items is selected, a window is activated and deactivated.
enum class NodeKind { Plain, Pressable, List, Window, Application };

// What each node knows of its view. The node holds its children; the view only weakly, so that a node a
// reader still holds after the overlay went is defunct, not dangling.
struct NodeData {
  NodeKind kind{NodeKind::Plain};
  std::weak_ptr<ljp::View> view;
  std::vector<AtkObject*> children;  // each held
  AccessTree* tree{nullptr};
  bool defunct{false};
  // Made in this sync: a reader hears of the first node of a new subtree, and finds the rest by walking it.
  bool fresh{true};
};

// A new node (one reference, the caller's) of that kind over `view`, with the role and name it reads as.
AtkObject* newNode(NodeKind kind, const std::shared_ptr<ljp::View>& view, AccessTree* tree);
NodeData& nodeData(AtkObject* node);
bool isNode(AtkObject* object);

// The ATK role a view's accessibility role reads as.
AtkRole atkRole(ljp::AccessibilityRole role);

}  // namespace host::access
