// Must not build: the command line, which the `letterjump` program links alone, names no other room.
#include "base/Dump.h"
#include "cli/Options.h"
