// Huge pages for the host's heap. The host builds tens of megabytes of records as it starts, and each page a
// process touches for the first time costs it a fault, some microseconds on a virtual machine; glibc's
// allocator backs its heap with transparent huge pages when its tunable says so, which at 10,000 applications
// halves a start. Tunables are read when a program starts, so the `letterjump` front sets it for the host it
// runs, and the host puts back the caller's own value first thing, so that nothing it starts (its services,
// the applications it launches) inherits the setting.
#pragma once

#include <cstdlib>
#include <string>

namespace host {

inline constexpr const char* kTunablesVariable = "GLIBC_TUNABLES";
// The caller's tunables while the host runs: "=VALUE" when it had some, empty when it had none.
inline constexpr const char* kCallerTunablesVariable = "LETTERJUMP_CALLER_TUNABLES";
inline constexpr const char* kHugeHeapTunable = "glibc.malloc.hugetlb=1";

// In the front, before it runs the host: the caller's own tunables come after ours, so that theirs win.
inline void askForHugeHeapPages() {
  const char* caller = std::getenv(kTunablesVariable);
  const std::string saved = caller ? std::string("=") + caller : std::string();
  const std::string tunables =
      caller && *caller ? std::string(kHugeHeapTunable) + ":" + caller : kHugeHeapTunable;
  ::setenv(kCallerTunablesVariable, saved.c_str(), 1);
  ::setenv(kTunablesVariable, tunables.c_str(), 1);
}

// In the host, before anything else: the environment as the caller gave it.
inline void restoreCallerTunables() {
  const char* saved = std::getenv(kCallerTunablesVariable);
  if (!saved) return;
  const std::string value = saved;
  ::unsetenv(kCallerTunablesVariable);
  if (!value.empty() && value.front() == '=')
    ::setenv(kTunablesVariable, value.c_str() + 1, 1);
  else
    ::unsetenv(kTunablesVariable);
}

}  // namespace host
