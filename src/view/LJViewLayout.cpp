#include "view/LJView.h"

// Placeholder bodies until the layout engine lands.
void LJView::figureOutHeights() {}
void LJView::updateLayoutLeftOrRight() {}
void LJView::setFavouritesLayoutMode(std::int32_t) {}
void LJView::setRecentsLayoutMode(std::int32_t) {}
void LJView::setFavouritesHidden(bool) {}
void LJView::setRecentsHidden(bool) {}
void LJView::setSideMode(std::int32_t side) { side_ = side; }
