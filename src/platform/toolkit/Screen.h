// The main screen, its snapshot, and the accessibility options that reduce transparency and motion.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/base/Geometry.h"
#include "platform/toolkit/Image.h"

namespace ljp {

class Screen {
 public:
  // The main screen, or nullptr when the device has none.
  static std::shared_ptr<Screen> mainScreen();
  // Headless back-end: the main screen's size in points, or none.
  static void configureMainScreen(std::optional<Size> size);

  explicit Screen(Size size) : bounds_{{0, 0}, size} {}
  Rect bounds() const { return bounds_; }

  // An image of the whole screen as it shows now. The host installs the renderer that draws it; without one
  // the image is the screen's size, fully transparent.
  static std::shared_ptr<const Image> snapshot();
  using SnapshotProvider = std::function<std::shared_ptr<const Image>()>;
  static void setSnapshotProvider(SnapshotProvider provider);

 private:
  Rect bounds_;
};

bool isReduceTransparencyEnabled();
void setReduceTransparencyEnabled(bool enabled);
// With reduced motion every animation completes at once: what it would have moved to is drawn straight away.
bool isReduceMotionEnabled();
void setReduceMotionEnabled(bool enabled);

}  // namespace ljp
