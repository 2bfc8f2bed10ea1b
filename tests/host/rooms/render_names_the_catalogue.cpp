// Must not build: drawing lies below the catalogues, which draw their icons with it.
#include "apps/Catalogue.h"
#include "render/Renderer.h"
