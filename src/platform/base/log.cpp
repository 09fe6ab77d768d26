/*
 * Hands each line to the one installed sink or, while that is empty, prints it to stderr with a
 * newline added.
 */
#include "platform/base/log.h"

#include <cstdio>

namespace bf {

namespace {
LogSink& Sink() {
  static LogSink sink;
  return sink;
}
}  // namespace

void Log(std::string_view line) {
  if (Sink()) {
    Sink()(line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

LogSink SetLogSink(LogSink sink) {
  LogSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

}  // namespace bf
