// The system log: one line per call.
#pragma once

#include <functional>
#include <string>

namespace ljp {

void log(const std::u16string& line);
void log(const std::string& utf8Line);
// Where lines go; without a sink they go to standard error.
using LogSink = std::function<void(const std::string& utf8Line)>;
void setLogSink(LogSink sink);

}  // namespace ljp
