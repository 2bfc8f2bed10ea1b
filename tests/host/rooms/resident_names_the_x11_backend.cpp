// Must not build: the resident host opens its display through the display room's factory, never a back-end.
#include "resident/Resident.h"

#include "display/x11/X11Display.h"
