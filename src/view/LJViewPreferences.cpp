#include "view/LJView.h"

// Placeholder body until the preferences land.
void LJView::loadPreferences() {}
