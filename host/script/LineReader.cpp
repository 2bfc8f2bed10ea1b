#include "script/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host {

LineReader::Status LineReader::next(std::string* line) {
  for (;;) {
    if (failed_) return Status::Error;
    // Only what arrived since the last look is searched, so a long line that trickles in costs no more
    // than its length.
    const std::size_t newline = buffer_.find('\n', std::max(start_, scanned_));
    scanned_ = buffer_.size();
    const std::size_t end = newline == std::string::npos ? buffer_.size() : newline;
    if (end - start_ > kMaxLineBytes) {
      ended_ = true;
      buffer_.clear();
      start_ = 0;
      return Status::TooLong;
    }
    if (newline != std::string::npos || (ended_ && start_ < buffer_.size())) {
      line->assign(buffer_, start_, end - start_);
      start_ = newline == std::string::npos ? buffer_.size() : newline + 1;
      scanned_ = start_;
      return Status::Line;
    }
    if (ended_) return Status::End;
    if (!fill()) return Status::Error;
  }
}

bool LineReader::fill() {
  // Lines already given are dropped first, so the buffer holds at most one line and one read.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) {
      ended_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A stream opened without blocking: wait for it rather than spin.
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    error_ = errno;
    failed_ = true;
    return false;
  }
}

}  // namespace host
