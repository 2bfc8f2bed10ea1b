#include "view/LJView.h"

// Placeholder bodies until letter filing lands.
void LJView::addApp(const LJAppPtr&) {}
void LJView::addFavourite(const LJAppPtr&) {}
void LJView::addRecent(const LJAppPtr&) {}
void LJView::sort() {}
void LJView::ADD_RANDOM_APPS() {}
std::u16string LJView::indexLetterFor(const std::u16string& displayName) const { return displayName.substr(0, 1); }
