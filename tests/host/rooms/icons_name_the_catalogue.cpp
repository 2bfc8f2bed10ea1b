// Must not build: the icon theme lies below the catalogues that look icons up in it.
#include "apps/CatalogueXdg.h"
#include "icons/IconTheme.h"
