// What the leak checker of the sanitizer build is told to ignore: the caches that fontconfig fills while
// pango draws text live as long as the process and are never freed. Their clean-up functions assert while
// pango's own references remain, so they are left alone and the checker ignores them instead. Each program
// that draws text returns this from __lsan_default_suppressions. SDL's video start opens the session's D-Bus
// through libdbus where the library is installed, and libdbus keeps a buffer of its own for the process's life.
#pragma once

namespace host {

inline constexpr const char* kLeakSuppressions = "leak:libfontconfig.so\nleak:libdbus-1.so\n";

}  // namespace host
