// The host's script reader on any bytes: lines read from a stream, each bounded, and parsed into commands
// whose values the host can carry out.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "script/LineReader.h"
#include "script/Script.h"

namespace {

[[noreturn]] void broken(const char* promise) {
  std::fprintf(stderr, "script reader fuzzer: %s\n", promise);
  std::abort();
}

// The input as a file in memory, so the reader reads it through a real descriptor.
int streamOf(const std::uint8_t* data, std::size_t size) {
  // A memory file needs no path or clean-up, and vanishes once its descriptor is closed.
  const int fd = ::memfd_create("script", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

void checkCommand(const host::Script::Command& c) {
  switch (c.kind) {
    case host::Script::Kind::Down:
    case host::Script::Kind::Move:
    case host::Script::Kind::Up:
    case host::Script::Kind::Cancel:
    case host::Script::Kind::Tap:
      // Both coordinates are tested, so neither infinity nor NaN may come out of the parser.
      if (!std::isfinite(c.x) || !std::isfinite(c.y)) broken("a touch at a point that is not finite");
      break;
    case host::Script::Kind::Wait:
      // Written as a negation so that NaN fails too. The product is in nanoseconds, and 9.0e18
      // lies just below the signed 64-bit limit of about 9.22e18.
      if (!(c.seconds >= 0) || c.seconds * 1e9 >= 9.0e18) broken("a wait the clock cannot count");
      break;
    case host::Script::Kind::Render:
      if (c.file.empty()) broken("a render without a file");
      break;
    case host::Script::Kind::Call:
      if (c.selector.empty()) broken("a call without an operation");
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = streamOf(data, size);
  host::LineReader reader(fd);
  std::string line;
  std::size_t consumed = 0;
  for (;;) {
    const auto status = reader.next(&line);
    if (status == host::LineReader::Status::Error) broken("a read error from memory");
    // Any status other than Error and Line ends the loop.
    if (status != host::LineReader::Status::Line) break;
    if (line.size() > host::LineReader::kMaxLineBytes) broken("a line past the bound");
    if (line.find('\n') != std::string::npos) broken("a newline inside a line");
    // The one added stands for the newline, which the reader strips.
    consumed += line.size() + 1;
    std::optional<host::Script::Command> command;
    std::string error;
    const bool ok = host::Script::parseLine(line, &command, &error);
    // A line may be accepted and still yield no command.
    if (ok && command) checkCommand(*command);
    if (!ok && error.empty()) broken("a refused line without a message");
  }
  // The last line may lack its newline: the two bytes "ab" count as 3, which is size + 1.
  if (consumed > size + 1) broken("more read than was written");
  ::close(fd);
  return 0;
}
