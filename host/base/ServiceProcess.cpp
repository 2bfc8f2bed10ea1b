/*
 * Spawns a program with one end of a socket pair as its descriptor 3 and returns the other end
 * with the process id, both the caller's to look after; nothing here waits for the child.
 */
#include "base/ServiceProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

namespace host {

std::optional<ServiceProcess> startServiceProcess(const std::string& program, const char* name,
                                                  ServiceErrors errors) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errors == ServiceErrors::Discarded)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
  // The copy at 3 loses close-on-exec, so it survives the exec. This closing has to follow the
  // dup2, since the original end may itself be numbered 4 or above.
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  char* argv[] = {const_cast<char*>(name), nullptr};
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (failed != 0) {
    ::close(pair[0]);
    return std::nullopt;
  }
  return ServiceProcess{pair[0], pid};
}

}  // namespace host
