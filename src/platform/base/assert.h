// BF_ASSERT(condition, "what must hold"): an invariant of the engine's own bookkeeping, such as a
// handle's generation, the order of a component's moments or an index into a list. Debug and
// sanitizer builds check it and stop at once with the place and the text, before a broken slot or
// list spreads into later frames; release builds compile it away. It never stands in for checking
// outside input (scene files, saves, console lines): those are reported, not asserted.
#pragma once

namespace bf {

[[noreturn]] void AssertFailed(const char* condition, const char* what, const char* file, int line);

}  // namespace bf

#ifndef NDEBUG
#define BF_ASSERT(condition, what) ((condition) ? void(0) : ::bf::AssertFailed(#condition, what, __FILE__, __LINE__))
#else
// Still parsed, so an assertion cannot rot in release-only code; never evaluated.
#define BF_ASSERT(condition, what) void(sizeof(!(condition)))
#endif
