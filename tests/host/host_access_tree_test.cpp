// The accessible tree over shown views, in process and without a bus: what a reader would walk (names, roles,
// which views are read and which only group), where each lies in pixels, the changes and focus it is told
// of, and the press action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/AccessTree.h"
#include "access/AccessibleNode.h"
#include "platform/base/Utf.h"
#include "platform/services/Application.h"
#include "platform/toolkit/Label.h"
#include "platform/toolkit/Touch.h"

namespace {

using host::access::AccessTree;
using Role = ljp::AccessibilityRole;

// A view that notes a tap on it.
class Tappable : public ljp::View {
 public:
  // The frame goes straight to the base view. The count starts at zero, so a test reads the number
  // of taps directly.
  explicit Tappable(ljp::Rect frame) : View(frame) {}
  int taps{0};
  // Only the end of a touch counts, so one full press adds one however many other phases come
  // before it.
  void touchesEnded(const ljp::TouchSet&, const ljp::Event&) override { ++taps; }
};

// Every view made here is really a `Tappable`, though it is returned as a plain view. The press
// test relies on that when it casts back to read the tap count.
std::shared_ptr<ljp::View> element(const char* label, Role role, ljp::Rect frame) {
  auto view = std::make_shared<Tappable>(frame);
  view->setIsAccessibilityElement(true);
  view->setAccessibilityRole(role);
  view->setAccessibilityLabel(ljp::utf16FromUtf8(label));
  return view;
}

// Writes a node as role:name, followed by its children in brackets, depth first, so one string
// comparison covers names, roles, order and nesting. On the way it also checks that each child
// agrees with its parent about index and parentage. A list with two rows reads like
// "list:Letters[list item:A list item:B]".
std::string describe(AtkObject* node) {
  // ATK may give a null name, which must not reach `std::string`, so it is written as an empty
  // one.
  std::string out = std::string(atk_role_get_name(atk_object_get_role(node))) + ":" +
                    (atk_object_get_name(node) ? atk_object_get_name(node) : "");
  const int n = atk_object_get_n_accessible_children(node);
  if (n == 0) return out;
  out += "[";
  for (int i = 0; i < n; ++i) {
    AtkObject* child = atk_object_ref_accessible_child(node, i);
    // The space goes before each child but the first, so the brackets hold no leading or trailing
    // blank.
    if (i) out += ' ';
    out += describe(child);
    EXPECT_EQ(atk_object_get_index_in_parent(child), i);
    EXPECT_EQ(atk_object_get_parent(child), node);
    // The call that fetched the child handed over a reference. It is given back only after the
    // recursion and the checks have finished with the node.
    g_object_unref(child);
  }
  return out + "]";
}

class AccessTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object is shared by the whole process, so it is reset before each test as
    // well as after it.
    ljp::Application::sharedApplication().resetForTesting();
    window = ljp::Window::create(ljp::makeRect(0, 0, 400, 300));
    window->setAccessibilityRole(Role::Window);
    window->setAccessibilityLabel(u"Letterjump");
    window->setHidden(false);
    auto group = ljp::View::create(ljp::makeRect(0, 0, 400, 300));  // only groups: not read itself
    window->addSubview(group);
    // The list's origin in the window is (10, 20) because the group sits at (0, 0). The extents
    // test derives its numbers from this offset and the rows' frames below.
    list = ljp::View::create(ljp::makeRect(10, 20, 100, 200));
    list->setAccessibilityRole(Role::List);
    list->setAccessibilityLabel(u"Letters");
    group->addSubview(list);
    first = element("F, 3 applications", Role::ListItem, ljp::makeRect(0, 30, 100, 40));
    second = element("G, 1 application", Role::ListItem, ljp::makeRect(0, 70, 100, 40));
    list->addSubview(first);
    list->addSubview(second);
    auto title = ljp::Label::create(ljp::makeRect(0, 0, 100, 30));
    title->setText(u"Title");
    title->setAccessibilityRole(Role::Heading);
    list->addSubview(title);                  // last among the subviews, first to be read
    first->addSubview(ljp::Label::create());  // inside an element: not read apart
    // It has the element flag, a role and a label like the others, so being hidden is the only
    // thing that can keep it out of the expected tree.
    auto hidden = element("Hidden", Role::Button, ljp::makeRect(0, 0, 10, 10));
    hidden->setHidden(true);
    group->addSubview(hidden);
    close = element("Close", Role::Button, ljp::makeRect(350, 250, 40, 40));
    group->addSubview(close);
  }
  void TearDown() override { ljp::Application::sharedApplication().resetForTesting(); }

  std::shared_ptr<ljp::Window> window;
  // The tests look nodes up by these views' raw pointers. Holding `first` here also keeps the view
  // itself alive after a test removes it from the list.
  std::shared_ptr<ljp::View> list, first, second, close;
};

TEST_F(AccessTreeTest, TheApplicationHoldsTheShownWindowWithWhatAReaderReads) {
  AccessTree tree;
  EXPECT_EQ(describe(tree.root()), "application:letterjump");
  tree.show(window, {});
  // The group leaves no level of its own: the list and the Close button stand directly under the
  // window. The heading comes before the rows although it was added after them.
  EXPECT_EQ(describe(tree.root()),
            "application:letterjump[window:Letterjump[list:Letters[heading:Title list item:F, 3 applications "
            "list item:G, 1 application] push button:Close]]");
  // The state set comes with a reference of its own, released once the check is done.
  AtkStateSet* states = atk_object_ref_state_set(tree.nodeOf(window.get()));
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_ACTIVE));
  g_object_unref(states);

  AtkObject* item = tree.nodeOf(first.get());
  ASSERT_TRUE(ATK_IS_ACTION(item));
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(item)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(item), 0), "press");
  EXPECT_TRUE(ATK_IS_SELECTION(tree.nodeOf(list.get())));
  EXPECT_TRUE(ATK_IS_WINDOW(tree.nodeOf(window.get())));

  // Hiding takes the window out from under the root, while the root itself stays and can still be
  // described.
  tree.hide();
  EXPECT_EQ(describe(tree.root()), "application:letterjump");
}

TEST_F(AccessTreeTest, ExtentsAreTheViewsPixelsOnTheOutput) {
  AccessTree tree;
  tree.show(window, {100, 50, 2});
  gint x, y, w, h;
  atk_component_get_extents(ATK_COMPONENT(tree.nodeOf(second.get())), &x, &y, &w, &h, ATK_XY_SCREEN);
  // The row lies at (0, 70) in a list at (10, 20), so at (10, 90) in the window. Doubled by the
  // scale that is (20, 180), and its 100 by 40 size becomes 200 by 80. The output offset (100, 50)
  // is added unscaled.
  EXPECT_EQ(std::vector<gint>({x, y, w, h}), std::vector<gint>({100 + 20, 50 + 180, 200, 80}));
  atk_component_get_extents(ATK_COMPONENT(tree.nodeOf(second.get())), &x, &y, &w, &h, ATK_XY_WINDOW);
  // Relative to the window the offset drops out, and the scale still applies.
  EXPECT_EQ(std::vector<gint>({x, y, w, h}), std::vector<gint>({20, 180, 200, 80}));
  atk_component_get_extents(ATK_COMPONENT(tree.nodeOf(second.get())), &x, &y, &w, &h, ATK_XY_PARENT);
  // The parent is the list, so only the row's own (0, 70) counts, doubled to (0, 140).
  EXPECT_EQ(std::vector<gint>({x, y}), std::vector<gint>({0, 140}));
}

// Writes each signal as a line of text in the order of arrival. The callbacks are static because
// GObject calls plain functions, and the last argument carries the recorder back in. Nothing
// disconnects them, so a recorder has to outlive the nodes' signals.
struct Heard {
  std::vector<std::string> lines;
  static void changed(AtkObject* node, guint index, gpointer child, gpointer self) {
    static_cast<Heard*>(self)->lines.push_back(std::string(atk_object_get_name(node)) + " child " +
                                               std::to_string(index) + " " +
                                               atk_object_get_name(ATK_OBJECT(child)));
  }
  static void state(AtkObject* node, const gchar* name, gboolean on, gpointer self) {
    static_cast<Heard*>(self)->lines.push_back(std::string(atk_object_get_name(node)) + " " + name +
                                               (on ? " on" : " off"));
  }
  void listen(AtkObject* node) {
    // Connected without a detail, the handler hears children added and removed alike, and the
    // recorded line does not say which it was.
    g_signal_connect(node, "children-changed", G_CALLBACK(changed), this);
    g_signal_connect(node, "state-change", G_CALLBACK(state), this);
  }
};

TEST_F(AccessTreeTest, ChangesAndFocusAreToldAndGoneViewsAreDefunct) {
  Heard heard;  // first, so that it outlives what the tree tells as it goes
  AccessTree tree;
  tree.show(window, {});
  heard.listen(tree.nodeOf(list.get()));
  AtkObject* gone = tree.nodeOf(first.get());
  // An extra reference keeps the node usable after its view has left the tree, so that its state
  // can still be read.
  g_object_ref(gone);
  heard.listen(gone);
  heard.listen(tree.nodeOf(second.get()));

  first->removeFromSuperview();
  list->addSubview(element("H, 2 applications", Role::ListItem, ljp::makeRect(0, 110, 100, 40)));
  // The removal and the addition are both made before this one call. The removed row had index 1,
  // after the heading. With it gone G moves up to 1, and H arrives at 2, which gives the two
  // "child" lines below.
  tree.sync();
  AtkStateSet* states = atk_object_ref_state_set(gone);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  g_object_unref(states);
  g_object_unref(gone);

  tree.focus(second);
  // H had no node to listen to before the sync, so it is connected here, ahead of the focus move
  // that it should report.
  heard.listen(tree.nodeOf(list->subviews().back().get()));
  tree.focus(list->subviews().back());
  tree.focus(list->subviews().back());  // the same element again tells nothing
  // The whole sequence is compared, so order matters too: the old element loses focus before the
  // new one gains it, and the repeated call adds no line.
  EXPECT_EQ(heard.lines,
            (std::vector<std::string>{"Letters child 1 F, 3 applications",
                                      "Letters child 2 H, 2 applications", "F, 3 applications defunct on",
                                      "G, 1 application focused on", "G, 1 application focused off",
                                      "G, 1 application selected off", "H, 2 applications focused on"}));
}

TEST_F(AccessTreeTest, PressTapsTheViewOrGoesToTheHandler) {
  AccessTree tree;
  tree.show(window, {});
  // With no handler set, the press arrives at the view as a touch, which the tap count shows.
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(tree.nodeOf(close.get())), 0));
  EXPECT_EQ(std::static_pointer_cast<Tappable>(close)->taps, 1);
  std::vector<ljp::View*> pressed;
  tree.setPressHandler([&](const std::shared_ptr<ljp::View>& view) { pressed.push_back(view.get()); });
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(tree.nodeOf(second.get())), 0));
  // Each element has a single action, at index 0. Index 1 is refused and must not reach the
  // handler, which is why only one press is recorded.
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(tree.nodeOf(second.get())), 1));
  EXPECT_EQ(pressed, std::vector<ljp::View*>{second.get()});
}

}  // namespace
