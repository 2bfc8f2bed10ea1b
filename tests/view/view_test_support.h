// A fixture for the launcher view's tests: a known device (plain phone, system 12.4, 375 × 667 screen, no
// reduce-transparency), both process-wide flags false, and a preferences store in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TempDir.h"
#include "common/Globals.h"
#include "platform/base/Geometry.h"
#include "platform/base/Paths.h"
#include "platform/services/Device.h"
#include "platform/store/UserDefaults.h"
#include "platform/toolkit/Screen.h"
#include "view/LJView.h"

namespace lj::test {

inline constexpr const char* kPlainMachine = "iPhone9,3";
inline constexpr const char* kNotchedMachine = "iPhone10,3";
// The frame the controller gives a view while building it.
inline constexpr ljp::Rect kProvisionalFrame{{10, 10}, {300, 300}};

inline ::testing::AssertionResult rectEq(const ljp::Rect& actual, const ljp::Rect& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.x() << ", " << actual.y() << ", " << actual.width() << ", " << actual.height()
         << ") instead of (" << expected.x() << ", " << expected.y() << ", " << expected.width() << ", "
         << expected.height() << ")";
}
#define EXPECT_RECT(actual, x, y, w, h) \
  EXPECT_TRUE(::lj::test::rectEq((actual), ljp::makeRect((x), (y), (w), (h))))

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ljp::setUnameMachine(std::string(kPlainMachine));
    ljp::Device::currentDevice().setSystemVersion(u"12.4");
    ljp::setReduceTransparencyEnabled(false);
    ljp::Screen::configureMainScreen(ljp::Size{375, 667});
    ljp::Screen::setSnapshotProvider(nullptr);
    globalWhiteTheme = false;
    globalShowBundleIdentifiers = false;

    ASSERT_TRUE(dir_.ok());
    folder_ = dir_.path();
    storePath_ = (folder_ / "com.quenbrook.letterjump.plist").string();
    ljp::Paths::setOverride(ljp::UserDefaults::pathForDomain("com.quenbrook.letterjump"), storePath_);
  }

  void TearDown() override { ljp::Paths::clearOverridesForTesting(); }

  static std::shared_ptr<LJView> makeView(ljp::Rect frame = kProvisionalFrame) {
    auto view = LJView::create(frame);
    EXPECT_NE(view, nullptr);
    return view;
  }

  // The controller's order of building, up to the catalogue fill.
  static std::shared_ptr<LJView> buildAsController() {
    auto view = makeView();
    if (!view) return view;
    view->loadPreferences();
    view->setupBackground();
    view->setupColors();
    return view;
  }

  TempDir dir_;
  std::filesystem::path folder_;
  std::string storePath_;
};

}  // namespace lj::test
