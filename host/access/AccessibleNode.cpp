/*
 * Builds the ATK objects that a screen reader walks, on GObject's type system, each with a
 * NodeData on the heap. newNode picks one of four registered types by kind, and GObject's class
 * and interface initialisers put the functions here into ATK's tables, through which they are
 * called. Those functions read the node's NodeData and lock its weak view just for the call, while
 * the AccessTree answers for screen positions, presses, focus and activity. A node whose view or
 * tree is gone still answers, with an empty box and a refused press.
 */
#include "access/AccessibleNode.h"

#include <algorithm>

#include "access/AccessTree.h"
#include "platform/base/Utf.h"

// GObject's type macros name their structures in C's style.
struct LjAccessible {
  // The parent structure must stay first: GObject uses one address for the object as an
  // LjAccessible and as an AtkObject.
  AtkObject parent;
  // GObject runs no C++ constructors on instance memory, so the vector and the weak pointer live
  // in a separate object, made in lj_accessible_init and deleted in lj_accessible_finalize.
  host::access::NodeData* data;
};
struct LjAccessibleClass {
  AtkObjectClass parent;
};

namespace host::access {
namespace {

// Gives a borrowed pointer, or nullptr for an index outside the children. refChild adds the
// reference that ATK's callers expect to own.
AtkObject* childAt(AtkObject* object, gint i) {
  auto& children = nodeData(object).children;
  if (i < 0 || static_cast<std::size_t>(i) >= children.size()) return nullptr;
  return children[static_cast<std::size_t>(i)];
}

gint nChildren(AtkObject* object) {
  return static_cast<gint>(nodeData(object).children.size());
}

AtkObject* refChild(AtkObject* object, gint i) {
  AtkObject* child = childAt(object, i);
  return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint indexInParent(AtkObject* object) {
  AtkObject* parent = atk_object_get_parent(object);
  // nodeData casts without a check, so a parent of some other type must be turned away before its
  // children are looked up.
  if (!parent || !isNode(parent)) return -1;
  const auto& siblings = nodeData(parent).children;
  const auto at = std::find(siblings.begin(), siblings.end(), object);
  return at == siblings.end() ? -1 : static_cast<gint>(at - siblings.begin());
}

// Only declared here, because its body needs lj_accessible_parent_class, which the type macro
// further down defines.
AtkStateSet* refStateSet(AtkObject* object);

void initClass(AtkObjectClass* klass);

// Component: where the view lies, in pixels of the screen or of the overlay's window.
void extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  *x = *y = *width = *height = 0;
  auto& data = nodeData(ATK_OBJECT(component));
  const auto view = data.view.lock();
  ljp::Rect rect;
  // The outputs are already zero at this point, so a node with no view, no tree or no rectangle
  // reports an empty box instead of leaving the caller's variables unset.
  if (!view || !data.tree || !data.tree->pixelRect(*view, type, &rect)) return;
  *x = static_cast<gint>(rect.origin.x);
  *y = static_cast<gint>(rect.origin.y);
  *width = static_cast<gint>(rect.size.width);
  *height = static_cast<gint>(rect.size.height);
}

void initComponent(AtkComponentIface* iface) {
  iface->get_extents = extents;
}

// Action: "press" does what a tap on the view does.
constexpr const char* kPress = "press";

gint nActions(AtkAction*) {
  return 1;
}

gboolean doAction(AtkAction* action, gint i) {
  auto& data = nodeData(ATK_OBJECT(action));
  // The locked pointer keeps the view alive for the whole press, even if the press makes its other
  // owners let go of it.
  const auto view = data.view.lock();
  if (i != 0 || !view || !data.tree) return FALSE;
  data.tree->press(view);
  return TRUE;
}

const gchar* actionName(AtkAction*, gint i) {
  return i == 0 ? kPress : nullptr;
}

const gchar* actionDescription(AtkAction*, gint i) {
  return i == 0 ? "Does what a tap on it does" : nullptr;
}

void initAction(AtkActionIface* iface) {
  iface->get_n_actions = nActions;
  iface->do_action = doAction;
  iface->get_name = actionName;
  iface->get_localized_name = actionName;
  iface->get_description = actionDescription;
}

// Selection: the list's highlighted entry. Choosing one is the finger's or the keys' to do.
bool selected(AtkObject* child) {
  if (!isNode(child)) return false;
  const auto view = nodeData(child).view.lock();
  return view && view->isAccessibilitySelected();
}

// Here i counts selected children only. With A unselected and B and C selected, i = 1 passes B,
// which raises seen to 1, and returns C. An index past the last selected child gives nullptr.
AtkObject* refSelection(AtkSelection* selection, gint i) {
  gint seen = 0;
  for (AtkObject* child : nodeData(ATK_OBJECT(selection)).children)
    if (selected(child) && seen++ == i) return ATK_OBJECT(g_object_ref(child));
  return nullptr;
}

gint selectionCount(AtkSelection* selection) {
  const auto& children = nodeData(ATK_OBJECT(selection)).children;
  return static_cast<gint>(std::count_if(children.begin(), children.end(), selected));
}

// Unlike in refSelection, i is a position among all the children. One out of range becomes nullptr
// in childAt, which selected reports as false.
gboolean childSelected(AtkSelection* selection, gint i) {
  return selected(childAt(ATK_OBJECT(selection), i)) ? TRUE : FALSE;
}

// Only the reading entries are set. ATK's calls that would change the selection find theirs null
// and return FALSE.
void initSelection(AtkSelectionIface* iface) {
  iface->ref_selection = refSelection;
  iface->get_selection_count = selectionCount;
  iface->is_child_selected = childSelected;
}

void initWindow(AtkWindowIface*) {}

}  // namespace
}  // namespace host::access

extern "C" {

G_DEFINE_TYPE_WITH_CODE(LjAccessible, lj_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, host::access::initComponent))

static void lj_accessible_init(LjAccessible* self) {
  self->data = new host::access::NodeData;
}

// Dropping a child's reference may finalize that child in turn, so an unheld subtree goes with its
// root, while a node the reader holds stays. The parent class must still be called, as it frees
// AtkObject's own fields, the name among them.
static void lj_accessible_finalize(GObject* object) {
  auto* self = reinterpret_cast<LjAccessible*>(object);
  for (AtkObject* child : self->data->children) g_object_unref(child);
  delete self->data;
  self->data = nullptr;
  G_OBJECT_CLASS(lj_accessible_parent_class)->finalize(object);
}

static void lj_accessible_class_init(LjAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = lj_accessible_finalize;
  host::access::initClass(ATK_OBJECT_CLASS(klass));
}

using LjAccessiblePressable = LjAccessible;
using LjAccessiblePressableClass = LjAccessibleClass;
// The subtypes add an interface but no fields, so they share the base's structures and nodeData's
// cast holds for them too.
G_DEFINE_TYPE_WITH_CODE(LjAccessiblePressable, lj_accessible_pressable, lj_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, host::access::initAction))
static void lj_accessible_pressable_init(LjAccessiblePressable*) {}
// Nothing to do: GObject starts a subclass with a copy of its parent's function table, and runs
// lj_accessible_init for it as well. Allocating the data again in a subtype's init would leak the
// first.
static void lj_accessible_pressable_class_init(LjAccessiblePressableClass*) {}

using LjAccessibleList = LjAccessible;
using LjAccessibleListClass = LjAccessibleClass;
G_DEFINE_TYPE_WITH_CODE(LjAccessibleList, lj_accessible_list, lj_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, host::access::initSelection))
static void lj_accessible_list_init(LjAccessibleList*) {}
static void lj_accessible_list_class_init(LjAccessibleListClass*) {}

using LjAccessibleWindow = LjAccessible;
using LjAccessibleWindowClass = LjAccessibleClass;
G_DEFINE_TYPE_WITH_CODE(LjAccessibleWindow, lj_accessible_window, lj_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, host::access::initWindow))
static void lj_accessible_window_init(LjAccessibleWindow*) {}
static void lj_accessible_window_class_init(LjAccessibleWindowClass*) {}

}  // extern "C"

namespace host::access {
namespace {

AtkStateSet* refStateSet(AtkObject* object) {
  // Starts from ATK's own set, whose reference passes to the caller.
  AtkStateSet* states = ATK_OBJECT_CLASS(lj_accessible_parent_class)->ref_state_set(object);
  auto& data = nodeData(object);
  // Returns early, so that a defunct node does not also claim to be enabled or showing.
  if (data.defunct) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING})
    atk_state_set_add_state(states, state);
  const auto view = data.view.lock();
  if (view && view->isAccessibilityElement()) {
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (view->accessibilityRole() == ljp::AccessibilityRole::ListItem)
      atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    if (view->isAccessibilitySelected()) atk_state_set_add_state(states, ATK_STATE_SELECTED);
  }
  // Focus and activity are asked of the tree by object, outside the view's block, so they do not
  // depend on a live view.
  if (data.tree && data.tree->isFocused(object)) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  if (data.kind == NodeKind::Window && data.tree && data.tree->isActive(object))
    atk_state_set_add_state(states, ATK_STATE_ACTIVE);
  return states;
}

void initClass(AtkObjectClass* klass) {
  klass->get_n_children = nChildren;
  klass->ref_child = refChild;
  klass->get_index_in_parent = indexInParent;
  klass->ref_state_set = refStateSet;
}

}  // namespace

// The caller must know that the object is one of these nodes; isNode is the test for others. It
// accepts the subtypes too.
NodeData& nodeData(AtkObject* node) {
  return *reinterpret_cast<LjAccessible*>(node)->data;
}

bool isNode(AtkObject* object) {
  return object && G_TYPE_CHECK_INSTANCE_TYPE(object, lj_accessible_get_type());
}

// There is no default case, so a compiler that checks switches can point out a role added later.
// None reads as a plain panel.
AtkRole atkRole(ljp::AccessibilityRole role) {
  switch (role) {
    case ljp::AccessibilityRole::Button:
      return ATK_ROLE_PUSH_BUTTON;
    case ljp::AccessibilityRole::List:
      return ATK_ROLE_LIST;
    case ljp::AccessibilityRole::ListItem:
      return ATK_ROLE_LIST_ITEM;
    case ljp::AccessibilityRole::Heading:
      return ATK_ROLE_HEADING;
    case ljp::AccessibilityRole::Window:
      return ATK_ROLE_WINDOW;
    case ljp::AccessibilityRole::StaticText:
      return ATK_ROLE_LABEL;
    case ljp::AccessibilityRole::None:
      break;
  }
  return ATK_ROLE_PANEL;
}

AtkObject* newNode(NodeKind kind, const std::shared_ptr<ljp::View>& view, AccessTree* tree) {
  // Plain and Application nodes keep this base type, which offers AtkComponent alone.
  GType type = lj_accessible_get_type();
  if (kind == NodeKind::Pressable) type = lj_accessible_pressable_get_type();
  if (kind == NodeKind::List) type = lj_accessible_list_get_type();
  if (kind == NodeKind::Window) type = lj_accessible_window_get_type();
  auto* node = ATK_OBJECT(g_object_new(type, nullptr));
  auto& data = nodeData(node);
  data.kind = kind;
  data.view = view;
  data.tree = tree;
  // The application's role wins over the view's, and a node without a view reads as a panel.
  atk_object_set_role(node, kind == NodeKind::Application ? ATK_ROLE_APPLICATION
                            : view                        ? atkRole(view->accessibilityRole())
                                                          : ATK_ROLE_PANEL);
  // Set in place: no one has this node yet to be told of its name.
  if (view) node->name = g_strdup(ljp::utf8FromUtf16(view->accessibilityLabel()).c_str());
  return node;
}

}  // namespace host::access
