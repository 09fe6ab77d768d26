/*
 * Reports a failed check on stderr, flushes the stream and aborts, so it never returns.
 */
#include "platform/base/assert.h"

#include <cstdio>
#include <cstdlib>

namespace bf {

void AssertFailed(const char* condition, const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, what, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace bf
