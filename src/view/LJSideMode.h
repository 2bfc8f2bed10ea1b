// Where the letter strip stands: the view's `side` and the "sideMode" setting. Any other value acts as
// following the finger.
#pragma once

#include <cstdint>

enum LJSideMode : std::int32_t {
  LJSideModeFollow = 0,  // the strip moves to the edge the finger reaches
  LJSideModeRight = 1,
  LJSideModeLeft = 2,
};
