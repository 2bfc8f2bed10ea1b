// Must not build: the resident host asks the display room's interface, and names no display system.
#include "resident/Resident.h"

#include <SDL.h>
