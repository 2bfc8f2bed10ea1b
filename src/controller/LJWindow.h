// The overlay window: a plain window of its own class.
#pragma once

#include <memory>

#include "platform/toolkit/Window.h"

class LJWindow : public ljp::Window {
 public:
  static std::shared_ptr<LJWindow> create(ljp::Rect frame);
  explicit LJWindow(ljp::Rect frame) : ljp::Window(frame) {}
  const char* className() const override { return "LJWindow"; }
};
