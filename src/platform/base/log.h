// The platform log: plain text lines, no levels. Tests can capture what is written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace bf {

// Writes one line to the log (stderr by default).
void Log(std::string_view line);

// Replaces where log lines go; an empty function restores stderr. Returns the previous sink.
using LogSink = std::function<void(std::string_view)>;
LogSink SetLogSink(LogSink sink);

}  // namespace bf
