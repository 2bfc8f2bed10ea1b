// Helpers for the list tests: records, icons, float rectangle checks and a launcher-like arrangement of the
// letter strip and its sublist on a 320 × 568 screen.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Globals.h"
#include "common/LJApp.h"
#include "common/LJLauncherDelegate.h"
#include "list/LJList.h"
#include "list/LJPanel.h"
#include "platform/base/Utf.h"
#include "platform/toolkit/View.h"

namespace lj::test {

inline std::shared_ptr<const ljp::Image> icon(int size = 59) {
  return std::make_shared<ljp::Image>(size, size, std::vector<std::uint8_t>(size * size * 4, 0x80));
}

inline LJAppPtr makeApp(const std::string& name, const std::string& identifier = {}) {
  return std::make_shared<LJApp>(ljp::utf16FromUtf8(name),
                                 ljp::utf16FromUtf8(identifier.empty() ? "id." + name : identifier), icon());
}

inline std::vector<LJAppPtr> makeApps(const std::string& prefix, int count) {
  std::vector<LJAppPtr> apps;
  for (int i = 0; i < count; ++i) apps.push_back(makeApp(prefix + std::to_string(i)));
  return apps;
}

inline std::string utf8(const std::u16string& s) {
  return ljp::utf8FromUtf16(s);
}

// Within four units in the last place, as EXPECT_FLOAT_EQ.
inline bool floatsAlmostEqual(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return false;
  auto biased = [](float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & 0x80000000u) ? ~bits + 1 : bits | 0x80000000u;
  };
  const std::uint32_t x = biased(a), y = biased(b);
  return (x > y ? x - y : y - x) <= 4;
}

struct FloatRect {
  float x, y, w, h;
};

// Frames are compared in single precision: the list computes them in float and stores them as double.
inline ::testing::AssertionResult frameIs(const ljp::Rect& actual, FloatRect expected) {
  auto close = [](double a, float e) { return floatsAlmostEqual(static_cast<float>(a), e); };
  if (close(actual.x(), expected.x) && close(actual.y(), expected.y) && close(actual.width(), expected.w) &&
      close(actual.height(), expected.h))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "frame (" << actual.x() << ", " << actual.y() << ", " << actual.width() << ", " << actual.height()
         << "), expected (" << expected.x << ", " << expected.y << ", " << expected.w << ", " << expected.h
         << ")";
}

// The process-wide flags start false in every test process; a test that sets one restores it for the next
// test in the same process (a plain run of the program without CTest).
class FlagGuard {
 public:
  FlagGuard() : theme_(globalWhiteTheme), identifiers_(globalShowBundleIdentifiers) {}
  ~FlagGuard() {
    globalWhiteTheme = theme_;
    globalShowBundleIdentifiers = identifiers_;
  }

 private:
  bool theme_;
  bool identifiers_;
};

// Stands in for the controller: records what the widgets ask of their delegate, in order, as
// "openApp ID", "addRecentApp ID" and "deactivate". Installed as the shared delegate while it lives.
class RecordingDelegate : public LJLauncherDelegate {
 public:
  static std::shared_ptr<RecordingDelegate> install() {
    auto delegate = std::make_shared<RecordingDelegate>();
    LJLauncherDelegate::setSharedProvider(
        [weak = std::weak_ptr<RecordingDelegate>(delegate)] { return weak.lock(); });
    return delegate;
  }
  ~RecordingDelegate() override { LJLauncherDelegate::setSharedProvider(nullptr); }

  void openApp(const std::u16string& identifier) override {
    calls.push_back("openApp " + ljp::utf8FromUtf16(identifier));
    if (onOpen) onOpen();
  }
  void addRecentApp(const LJAppPtr& app) override {
    calls.push_back("addRecentApp " + (app ? ljp::utf8FromUtf16(app->displayIdentifier()) : std::string()));
  }
  void deactivate() override { calls.push_back("deactivate"); }

  std::vector<std::string> calls;
  std::function<void()> onOpen;  // runs inside openApp, as a launch tears the overlay down
};

// The letter strip and the sublist as the launcher view sets them up on a 320 × 568 phone without the notch.
struct StripAndSublist {
  std::shared_ptr<ljp::View> screen = ljp::View::create(ljp::makeRect(0, 0, 320, 568));
  std::shared_ptr<LJList> sublist = LJList::create(ljp::makeRect(55, 0, 150, 0));
  std::shared_ptr<LJList> strip = LJList::create(ljp::makeRect(0, 0, 50, 568));

  StripAndSublist() {
    sublist->setMode(LJListModeColumnIconRight);
    sublist->setMargin({5, 0, 5, 0});
    sublist->setMaxElementCount(9);
    screen->addSubview(sublist);
    strip->setMode(LJListModeLetters);
    strip->setPadding({10, 0, 10, 0});
    strip->setSublist(sublist);
    screen->addSubview(strip);
  }

  // Files `count` applications under each of the titles.
  void file(const std::vector<std::pair<std::string, int>>& titles) {
    for (const auto& [title, count] : titles)
      for (int i = 0; i < count; ++i)
        strip->addAppForTitle(makeApp(title + std::to_string(i)), ljp::utf16FromUtf8(title));
  }

  std::shared_ptr<LJPanel> letter(const std::string& title) const {
    for (const auto& entry : strip->labels())
      if (entry->text() == ljp::utf16FromUtf8(title)) return entry;
    return nullptr;
  }

  ljp::Point centreOf(const std::shared_ptr<LJPanel>& entry) const { return entry->center(); }
};

}  // namespace lj::test
