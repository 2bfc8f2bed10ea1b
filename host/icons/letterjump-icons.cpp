// The host's icon service: decodes icon pictures for the host, each in a child process of its own under
// limits of memory and time, so that no picture can hold the host or reach its memory. The host runs it with
// its end of a socket as descriptor 3, and ends it should it ever answer later than an icon's budget allows.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "icons/IconProtocol.h"

namespace {

// Memory an icon may take beyond what the service holds when it starts.
constexpr rlim_t kIconMemoryBytes = 64u << 20;

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// The address space mapped now, from /proc/self/statm (in pages); 0 when it cannot be told.
rlim_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  if (!(statm >> pages)) return 0;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// The address space an icon's decoder may have: what is mapped now (the program and its libraries) and the
// icon's allowance. A sanitizer reserves terabytes of shadow memory, so its builds are bounded in time only.
std::uint64_t addressSpace() {
  // One malloc arena: each further arena reserves 64 MiB of address space of its own.
  ::mallopt(M_ARENA_MAX, 1);
  if (sanitized()) return 0;
  const rlim_t mapped = mappedBytes();
  return mapped == 0 ? 0 : mapped + kIconMemoryBytes;
}

}  // namespace

int main() {
  constexpr int kSocket = 3;
  struct stat about {};
  if (::fstat(kSocket, &about) != 0 || !S_ISSOCK(about.st_mode)) {
    std::fprintf(stderr, "letterjump-icons: runs only as the letterjump host's icon service\n");
    return 2;
  }
  // Ended by the host with its socket; a decoder that ends is collected as it ends.
  return host::serveIcons(kSocket, {host::kIconBudget, host::kIconWallBudget, addressSpace()});
}
