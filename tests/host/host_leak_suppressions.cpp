// Tests in this program draw text (the demo catalogue's icons, the renderer), so the program tells the leak
// checker what the host program tells it.
#include "base/LeakSuppressions.h"

extern "C" const char* __lsan_default_suppressions() {
  return host::kLeakSuppressions;
}
