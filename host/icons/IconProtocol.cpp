#include "icons/IconProtocol.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "icons/IconDecode.h"
#include "launch/StartProtocol.h"

namespace host {

namespace {

// The whole of a regular file of at most kMaxIconFileBytes, or nullopt.
std::optional<std::string> readIconFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::size_t>(st.st_size) <= kMaxIconFileBytes) {
    bytes.emplace();
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || bytes->size() + static_cast<std::size_t>(n) > kMaxIconFileBytes) {
        bytes.reset();
        break;
      }
      if (n == 0) break;
      bytes->append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return bytes;
}

// The answer to one request, made in this process.
std::string decodeRequest(const std::string& frame) {
  std::string answer = "0";
  auto request = decodeIconRequest(frame);
  if (!request) return answer + "not a request";
  auto bytes = readIconFile(request->path);
  if (!bytes) return answer + "cannot be read";
  IconPixels pixels = decodeIcon(request->type, *bytes, request->width, request->height);
  if (pixels.empty()) return answer + "cannot be decoded";
  answer.assign(1, '1');
  answer.append(pixels.begin(), pixels.end());
  return answer;
}

// The answer to one request, made in a child of this process under the limits, and ended past the budget.
std::string decodeInChild(const std::string& frame, const IconLimits& limits) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return "0cannot make a decoder";
  const auto deadline = std::chrono::steady_clock::now() + limits.wallBudget;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pair[0]);
    // A child's processor time starts from nothing. Its budget ends it with SIGPROF; the limit, in whole
    // seconds, is there should the signal be caught.
    const auto budget = std::chrono::duration_cast<std::chrono::microseconds>(limits.budget).count();
    itimerval timer{{0, 0},
                    {static_cast<time_t>(budget / 1000000), static_cast<suseconds_t>(budget % 1000000)}};
    ::setitimer(ITIMER_PROF, &timer, nullptr);
    rlimit cpu{1, 2};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (limits.addressSpace > 0) {
      rlimit memory{limits.addressSpace, limits.addressSpace};
      ::setrlimit(RLIMIT_AS, &memory);
    }
    ::_exit(sendFrame(pair[1], decodeRequest(frame), kMaxIconFrame) ? 0 : 1);
  }
  ::close(pair[1]);
  if (child < 0) {
    ::close(pair[0]);
    return "0cannot make a decoder";
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  bool timedOut = false;
  auto answer =
      receiveFrame(pair[0], static_cast<int>(std::max<long long>(0, left.count())), kMaxIconFrame, &timedOut);
  ::close(pair[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (answer) return *answer;
  return timedOut ? "0past its budget" : "0the decoder ended (past its memory or processor time)";
}

}  // namespace

int serveIcons(int socket, const IconLimits& limits) {
  while (auto frame = receiveFrame(socket, -1, kMaxIconFrame))
    if (!sendFrame(socket, decodeInChild(*frame, limits), kMaxIconFrame)) return 1;
  return 0;
}

}  // namespace host
