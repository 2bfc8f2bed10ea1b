// Must not build: the store is below the toolkit and may not name a view.
#include "platform/store/AtomicFile.h"
#include "platform/toolkit/View.h"
