// How a list arranges its entries, and how an entry arranges its icon and text; a list hands its mode on.
#pragma once

#include <cstdint>

enum LJListMode : std::int32_t {
  LJListModeRow = 0,              // a row of icon-only entries
  LJListModeColumnIconRight = 1,  // a column, text right-aligned, icon at the right
  LJListModeColumnIconLeft = 2,   // a column, icon at the left, text left-aligned
  LJListModeLetters = 3,          // a column of centred text
  LJListModeGrid = 4,             // a grid of icon-only entries
};

// Whether a list's height follows its entry count. 2 acts as fixed, every other value as fit.
enum LJListSizeType : std::int32_t {
  LJListSizeFitEntries = 0,
  LJListSizeFixed = 1,
};
