// What the host and its icon service say to each other over their socket: one request (a picture file, its
// type and the size to draw it at) and one answer (the pixels, or why not) per icon, in frames; and the
// service's own loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct IconRequest {
  std::string type;  // as iconTypeOf names it
  int width{0}, height{0};
  std::string path;
};

// The processor time one icon may take to decode, and the wall-clock time from its request to its answer.
// Both are needed: on a busy machine a small icon can take a quarter of a second of wall-clock time to come,
// and an icon that failed is not tried again, so time shared with others must not fail it.
constexpr std::chrono::milliseconds kIconBudget{250};
constexpr std::chrono::milliseconds kIconWallBudget{1000};

// The longest frame either side takes: the pixels of the largest icon and a little more.
constexpr std::size_t kMaxIconFrame = 4u * 1024 * 1024 + 64;

std::string encodeIconRequest(const IconRequest& request);
// The request in `bytes`, or nullopt when they are not one.
std::optional<IconRequest> decodeIconRequest(std::string_view bytes);

// What one icon may take: processor time, the wall-clock time from the request to its answer, and the address
// space of the process that decodes it (0: no bound).
struct IconLimits {
  std::chrono::milliseconds budget{kIconBudget};
  std::chrono::milliseconds wallBudget{kIconWallBudget};
  std::uint64_t addressSpace{0};
};

// The service's side: answers requests on `socket` until the host closes it. Each icon is decoded in a child
// process of its own under the limits, ended past either budget. Returns the process's exit status.
int serveIcons(int socket, const IconLimits& limits);

}  // namespace host
