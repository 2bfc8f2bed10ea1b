#include "platform/base/Log.h"

#include <cstdio>
#include <mutex>

#include "platform/base/Utf.h"

namespace ljp {

namespace {

struct LogState {
  std::mutex mutex;
  LogSink sink;
};

LogState& state() {
  static auto* s = new LogState;
  return *s;
}

}  // namespace

void log(const std::u16string& line) {
  log(utf8FromUtf16(line));
}

void log(const std::string& utf8Line) {
  LogSink sink;
  {
    std::lock_guard lock(state().mutex);
    sink = state().sink;
  }
  // The sink runs outside the lock, so that it may log or replace itself.
  if (sink) {
    sink(utf8Line);
    return;
  }
  std::fprintf(stderr, "%s\n", utf8Line.c_str());
  std::fflush(stderr);
}

void setLogSink(LogSink sink) {
  std::lock_guard lock(state().mutex);
  state().sink = std::move(sink);
}

}  // namespace ljp
