// Must not build: the window lies beside the resident host, which uses its pointer routing.
#include "resident/Resident.h"
#include "window/Interactive.h"
