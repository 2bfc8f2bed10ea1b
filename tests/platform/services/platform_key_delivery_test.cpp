// Key presses: the key window, its first responder, the chain a press goes up, and responders that leave the
// tree while a press is being delivered to them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/Application.h"
#include "platform/toolkit/View.h"
#include "platform/toolkit/Window.h"

using namespace ljp;

namespace {

// Records every press it receives as "<name>:<characters>", then handles it or not.
class KeyView : public View {
 public:
  KeyView(std::string label, std::vector<std::string>& log, bool handles, bool canBecome = true)
      : label_(std::move(label)), log_(log), handles_(handles), canBecome_(canBecome) {}

  std::function<void()> onPress;

  bool canBecomeFirstResponder() const override { return canBecome_; }
  bool keyPressed(const KeyPress& press) override {
    log_.push_back(label_ + ":" + std::string(press.characters.begin(), press.characters.end()));
    if (onPress) onPress();
    return handles_;
  }

 private:
  std::string label_;
  std::vector<std::string>& log_;
  bool handles_;
  bool canBecome_;
};

// A window that records the presses that reach it.
class KeyWindow : public Window {
 public:
  KeyWindow(std::vector<std::string>& log) : Window(makeRect(0, 0, 100, 100)), log_(log) {}
  static std::shared_ptr<KeyWindow> create(std::vector<std::string>& log) {
    auto window = std::make_shared<KeyWindow>(log);
    window->registerWithScreen();
    window->setHidden(false);
    return window;
  }
  bool keyPressed(const KeyPress& press) override {
    log_.push_back("window:" + std::string(press.characters.begin(), press.characters.end()));
    return false;
  }

 private:
  std::vector<std::string>& log_;
};

KeyPress typed(char16_t c) {
  return KeyPress{Key::Character, std::u16string(1, c)};
}

class KeyDeliveryTest : public testing::Test {
 protected:
  void SetUp() override { Application::sharedApplication().resetForTesting(); }
  void TearDown() override { Application::sharedApplication().resetForTesting(); }
  bool send(char16_t c) { return Application::sharedApplication().sendKeyPress(typed(c)); }
  std::vector<std::string> log;
};

}  // namespace

TEST_F(KeyDeliveryTest, FirstResponderIsOnePerWindowAndOnlyInATree) {
  auto window = Window::create(makeRect(0, 0, 100, 100));
  auto first = std::make_shared<KeyView>("first", log, true);
  auto second = std::make_shared<KeyView>("second", log, true);
  auto unwilling = std::make_shared<KeyView>("unwilling", log, true, false);
  auto plain = View::create();

  EXPECT_FALSE(first->becomeFirstResponder()) << "a view in no window cannot";
  window->addSubview(first);
  window->addSubview(plain);
  plain->addSubview(second);
  plain->addSubview(unwilling);
  EXPECT_FALSE(unwilling->becomeFirstResponder());
  EXPECT_FALSE(plain->becomeFirstResponder()) << "a plain view does not take presses";
  EXPECT_EQ(window->firstResponder(), nullptr);

  EXPECT_TRUE(first->becomeFirstResponder());
  EXPECT_TRUE(first->isFirstResponder());
  EXPECT_TRUE(second->becomeFirstResponder());
  EXPECT_FALSE(first->isFirstResponder()) << "another view of the window took over";
  EXPECT_EQ(window->firstResponder(), second);

  first->resignFirstResponder();
  EXPECT_EQ(window->firstResponder(), second) << "only the first responder itself resigns";
  second->resignFirstResponder();
  EXPECT_EQ(window->firstResponder(), nullptr);

  // Leaving the tree, alone or with an ancestor, ends it; coming back does not restore it.
  ASSERT_TRUE(second->becomeFirstResponder());
  plain->removeFromSuperview();
  EXPECT_EQ(window->firstResponder(), nullptr);
  window->addSubview(plain);
  EXPECT_FALSE(second->isFirstResponder());
  ASSERT_TRUE(second->becomeFirstResponder());
  auto other = Window::create(makeRect(0, 0, 100, 100));
  other->addSubview(second);
  EXPECT_EQ(window->firstResponder(), nullptr) << "moved to another window";
  EXPECT_EQ(other->firstResponder(), nullptr);
  // A sibling's removal leaves it be.
  ASSERT_TRUE(first->becomeFirstResponder());
  plain->removeFromSuperview();
  EXPECT_TRUE(first->isFirstResponder());
}

TEST_F(KeyDeliveryTest, APressGoesUpTheChainFromTheKeyWindowsFirstResponder) {
  auto& app = Application::sharedApplication();
  auto window = KeyWindow::create(log);
  auto handler = std::make_shared<KeyView>("handler", log, true);
  auto passer = std::make_shared<KeyView>("passer", log, false);
  auto plain = View::create();
  auto leaf = std::make_shared<KeyView>("leaf", log, false);
  window->addSubview(handler);
  handler->addSubview(plain);
  plain->addSubview(passer);
  passer->addSubview(leaf);

  EXPECT_FALSE(send('a')) << "no key window yet";
  window->makeKeyWindow();
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(app.keyWindow(), window);

  ASSERT_TRUE(leaf->becomeFirstResponder());
  EXPECT_TRUE(send('b'));
  EXPECT_EQ(log, (std::vector<std::string>{"leaf:b", "passer:b", "handler:b"}));

  // Nobody handles it: up to the window, and false.
  log.clear();
  handler->removeFromSuperview();
  window->addSubview(passer);
  ASSERT_TRUE(leaf->becomeFirstResponder());
  EXPECT_FALSE(send('c'));
  EXPECT_EQ(log, (std::vector<std::string>{"leaf:c", "passer:c", "window:c"}));

  // Without a first responder the key window takes it.
  log.clear();
  leaf->resignFirstResponder();
  EXPECT_FALSE(send('d'));
  EXPECT_EQ(log, std::vector<std::string>{"window:d"});

  // A hidden key window, or one that is gone, takes nothing.
  log.clear();
  window->setHidden(true);
  EXPECT_FALSE(send('e'));
  window->setHidden(false);
  auto other = KeyWindow::create(log);
  other->makeKeyWindow();
  EXPECT_FALSE(window->isKeyWindow());
  EXPECT_FALSE(send('f'));
  EXPECT_EQ(log, std::vector<std::string>{"window:f"});
  other.reset();
  EXPECT_EQ(app.keyWindow(), nullptr) << "the application holds the key window weakly";
  EXPECT_FALSE(send('g'));
  EXPECT_EQ(log, std::vector<std::string>{"window:f"});
}

TEST_F(KeyDeliveryTest, AResponderThatLeavesTheTreeWhileHandlingAPressEndsTheChain) {
  auto window = KeyWindow::create(log);
  window->makeKeyWindow();
  auto outer = std::make_shared<KeyView>("outer", log, true);
  window->addSubview(outer);
  std::weak_ptr<KeyView> weakInner;
  {
    auto inner = std::make_shared<KeyView>("inner", log, false);
    outer->addSubview(inner);
    ASSERT_TRUE(inner->becomeFirstResponder());
    // The tree holds the last reference: removing itself would free the view under its own handler if the
    // delivery did not hold it.
    inner->onPress = [raw = inner.get(), &log = log] {
      raw->removeFromSuperview();
      log.push_back("removed");
    };
    weakInner = inner;
  }
  EXPECT_FALSE(send('x')) << "its old superview is not asked";
  EXPECT_EQ(log, (std::vector<std::string>{"inner:x", "removed"}));
  EXPECT_TRUE(weakInner.expired()) << "released once the delivery returns";
  EXPECT_EQ(window->firstResponder(), nullptr);

  // A handler that drops the whole window, the key window included.
  log.clear();
  ASSERT_TRUE(outer->becomeFirstResponder());
  std::weak_ptr<KeyWindow> weakWindow = window;
  outer->onPress = [&window] { window.reset(); };
  outer.reset();
  EXPECT_TRUE(send('y'));
  EXPECT_EQ(log, std::vector<std::string>{"outer:y"});
  EXPECT_TRUE(weakWindow.expired());
  EXPECT_FALSE(send('z'));
}
