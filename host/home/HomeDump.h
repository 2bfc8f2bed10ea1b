// The home screen's state as the "home" member of the host's dump.
#pragma once

#include "base/Dump.h"
#include "home/HomeScreen.h"

namespace host {

// {"page", "pageCount", "card", "icons"}: the page shown, how many there are, the open card's application
// ({"app", "name"}) or null, and every icon that shows now ({"app", "name", "frame", "dock"}).
Dump::Json homeDump(const HomeScreen& home);

}  // namespace host
