#include "list/LJList.h"

// Placeholder bodies until touch selection lands.
void LJList::touchedAtPoint(ljp::Point) {}
void LJList::releasedAtPoint(ljp::Point) {}
void LJList::clearSelection() {}
