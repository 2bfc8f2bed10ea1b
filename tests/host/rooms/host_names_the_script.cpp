// Must not build: the host lies below the line interface that drives it.
#include "Host.h"
#include "script/LineReader.h"
