// The widgets reach the controller only as their delegate: the lookup creates it on first use, and an
// entry's launch goes through it to the platform.
#include "LauncherHarness.h"
#include "common/LJLauncherDelegate.h"
#include "list/LJPanel.h"

namespace {

class ControllerDelegateTest : public lj::test::LauncherHarness {};

TEST_F(ControllerDelegateTest, TheLookupCreatesTheControllerOnFirstUseAndKeepsIt) {
  ASSERT_EQ(controller(), nullptr);
  const auto delegate = LJLauncherDelegate::shared();
  ASSERT_NE(controller(), nullptr);
  EXPECT_EQ(delegate, controller());
  EXPECT_EQ(LJLauncherDelegate::shared(), delegate);
  EXPECT_EQ(logs, std::vector<std::string>{"init letterjump"});
}

TEST_F(ControllerDelegateTest, AnEntryLaunchesThroughTheController) {
  auto entry = LJPanel::create();
  entry->setApp(std::make_shared<LJApp>(u"Mail", u"com.example.mail", nullptr));
  entry->doAction();
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.mail"});
  EXPECT_EQ(logs, (std::vector<std::string>{"init letterjump", "Deactivate"}));
}

}  // namespace
