// The shared allocation counter (tests/support) that the no-allocation tests and benchmarks rely on:
// every form of operator new counts once, whichever library serves it underneath.
#include "alloc_counter.h"

#include <gtest/gtest.h>

#include <new>

namespace {

struct alignas(64) Wide {
  char bytes[64];
};

// Through a volatile pointer, so an optimised build cannot drop the new and delete pair.
template <class T>
void Free(T* p) {
  T* volatile kept = p;
  delete kept;
}
template <class T>
void FreeArray(T* p) {
  T* volatile kept = p;
  delete[] kept;
}

TEST(AllocationCounter, EveryFormOfNewCountsOnce) {
  struct Case {
    const char* form;
    void (*allocate)();
  } cases[] = {
      {"new", [] { Free(new int(1)); }},
      {"new[]", [] { FreeArray(new int[3]); }},
      {"nothrow new", [] { Free(new (std::nothrow) int(1)); }},
      {"nothrow new[]", [] { FreeArray(new (std::nothrow) int[3]); }},
      {"aligned new", [] { Free(new Wide); }},
      {"aligned new[]", [] { FreeArray(new Wide[2]); }},
      {"aligned nothrow new", [] { Free(new (std::nothrow) Wide); }},
      {"aligned nothrow new[]", [] { FreeArray(new (std::nothrow) Wide[2]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    bf::test::AllocationScope scope;
    c.allocate();
    EXPECT_EQ(scope.count(), 1);
  }
  bf::test::AllocationScope none;
  EXPECT_EQ(none.count(), 0);
}

}  // namespace
