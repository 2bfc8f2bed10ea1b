// Must not build: the toolkit may not name the settings store.
#include "platform/toolkit/View.h"
#include "platform/store/PropertyList.h"
