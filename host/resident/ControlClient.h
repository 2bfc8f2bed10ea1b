// The client side of the resident host's control socket, and what server and client agree on: where the
// socket lies and how long a request may be. Only the C and C++ runtimes are used here, so that the
// `letterjump` program, which asks the resident host for `--trigger`, `--hide` and `--quit`, starts fast.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <sys/un.h>

namespace host::control {

// The longest activation token a trigger carries from its caller (XDG_ACTIVATION_TOKEN or
// DESKTOP_STARTUP_ID), so that the overlay may take the focus on a desktop that asks for one.
inline constexpr std::size_t kMaxToken = 256;
// The longest request line, its newline not counted: a short word, "trigger" followed by a space and a token.
inline constexpr std::size_t kMaxLine = 8 + kMaxToken;

// Whether `token` may travel with a trigger: 1 to kMaxToken printable ASCII characters, no space.
inline bool isTriggerToken(const std::string& token) {
  if (token.empty() || token.size() > kMaxToken) return false;
  for (const char c : token)
    if (c <= ' ' || c > '~') return false;
  return true;
}
// How long a peer has, from connecting, to send its whole line.
inline constexpr std::chrono::milliseconds kLineDeadline{2000};
// The socket's and the resident lock's names in the folder.
inline constexpr const char* kSocketName = "control";
inline constexpr const char* kLockName = "resident.lock";

// The folder that holds the socket, `$XDG_RUNTIME_DIR/letterjump`, made mode 0700 when missing. Nothing,
// with a message, when `$XDG_RUNTIME_DIR` is unset, not absolute, not a folder of this user, or open to
// others, or when the folder inside it is not a folder of this user (a link is never followed).
std::optional<std::string> folder(std::string* error);

// The socket address of `path`; false, with a message, when the path is too long for one.
bool socketAddress(const std::string& path, sockaddr_un* address, std::string* error);

enum class AskResult { Answered, NoHost, Refused };

// Sends `command` to the resident host and waits up to `limit` for its one-line answer, which lands in
// *answer. NoHost: no host listens (no socket, or one nobody accepts on). Refused: the socket path is not a
// socket (never followed), or the connection broke; *error says why.
AskResult ask(const std::string& folder, const std::string& command, std::chrono::milliseconds limit,
              std::string* answer, std::string* error);

}  // namespace host::control
