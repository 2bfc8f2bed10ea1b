/*
 * Keeps one state for the process: the main screen, the installed renderer and the two
 * accessibility switches. A snapshot comes from the renderer if there is one, otherwise it is a
 * transparent image of the main screen's size, or an empty one without a screen.
 */
#include "platform/toolkit/Screen.h"

#include <cmath>

namespace ljp {

namespace {

struct ScreenState {
  std::shared_ptr<Screen> main = std::make_shared<Screen>(Size{375, 667});
  Screen::SnapshotProvider snapshotProvider;
  bool reduceTransparency{false};
  bool reduceMotion{false};
};

ScreenState& state() {
  static auto* s = new ScreenState;
  return *s;
}

}  // namespace

std::shared_ptr<Screen> Screen::mainScreen() {
  return state().main;
}

void Screen::configureMainScreen(std::optional<Size> size) {
  // Makes a new Screen, so a pointer taken from mainScreen() before keeps the old size.
  state().main = size ? std::make_shared<Screen>(*size) : nullptr;
}

std::shared_ptr<const Image> Screen::snapshot() {
  // Copied first: the provider may be replaced while it draws.
  auto provider = state().snapshotProvider;
  if (provider) return provider();
  auto screen = mainScreen();
  if (!screen) return std::make_shared<Image>(0, 0, std::vector<std::uint8_t>{});
  auto dimension = [](double points) {
    // Rounded up so that part of a point still gets a pixel: 320.5 gives 321. NaN, infinity and
    // sizes not above 0 give 0.
    return std::isfinite(points) && points > 0 ? static_cast<int>(std::ceil(points)) : 0;
  };
  int w = dimension(screen->bounds().width()), h = dimension(screen->bounds().height());
  return std::make_shared<Image>(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 0));
}

void Screen::setSnapshotProvider(SnapshotProvider provider) {
  state().snapshotProvider = std::move(provider);
}

bool isReduceTransparencyEnabled() {
  return state().reduceTransparency;
}

void setReduceTransparencyEnabled(bool enabled) {
  state().reduceTransparency = enabled;
}

bool isReduceMotionEnabled() {
  return state().reduceMotion;
}

void setReduceMotionEnabled(bool enabled) {
  state().reduceMotion = enabled;
}

}  // namespace ljp
