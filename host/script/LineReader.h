// Reads a script's lines from a file descriptor as they arrive, each bounded in length, and tells a read
// error apart from the end of the script.
#pragma once

#include <cstddef>
#include <string>

namespace host {

class LineReader {
 public:
  // A line longer than this (its newline not counted) ends the script: no real script needs one, and an
  // endless line would otherwise take all memory.
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;

  enum class Status { Line, End, TooLong, Error };

  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, without its newline; a last line without one counts. Waits until a whole line has
  // arrived. After TooLong or Error the reader has nothing more to give.
  Status next(std::string* line);
  // The errno of the read that failed, after Error.
  int error() const { return error_; }

 private:
  // Reads what has arrived into the buffer; false on a read error.
  bool fill();

  int fd_;
  std::string buffer_;
  std::size_t start_{0};    // where the unread part of the buffer begins
  std::size_t scanned_{0};  // the buffer before this holds no newline after start_
  bool ended_{false};
  bool failed_{false};
  int error_{0};
};

}  // namespace host
