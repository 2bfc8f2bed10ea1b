#include "list/LJList.h"

// Placeholder bodies until the list geometry lands.
void LJList::updateLabelSizes() {}
void LJList::updateDynamicSize() {}
void LJList::correctPosition() {}
