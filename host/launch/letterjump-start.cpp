// The host's start service: starts applications on the host's behalf from a small process, so that a launch
// does not fork the whole host. The host runs it with its end of a socket as descriptor 3.
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>

#include "launch/StartProtocol.h"

int main() {
  constexpr int kSocket = 3;
  struct stat about {};
  if (::fstat(kSocket, &about) != 0 || !S_ISSOCK(about.st_mode)) {
    std::fprintf(stderr, "letterjump-start: runs only as the letterjump host's start service\n");
    return 2;
  }
  return host::serveStarts(kSocket);
}
