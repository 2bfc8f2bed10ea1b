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

// The longest request line, its newline not counted. Every command is a short word.
inline constexpr std::size_t kMaxLine = 64;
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
