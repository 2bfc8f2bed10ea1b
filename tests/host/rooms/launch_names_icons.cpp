// Must not build: starting applications knows nothing of icons.
#include "icons/IconDecoder.h"
#include "launch/StartService.h"
