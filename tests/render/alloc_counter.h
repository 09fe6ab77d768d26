// Counts heap allocations made through operator new while switched on, for the tests that show a
// warm frame allocates nothing. Include in exactly one source file of a test program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bf::test {
inline std::atomic<bool> g_countAllocations{false};
inline std::atomic<long> g_allocations{0};

struct AllocationScope {
  AllocationScope() {
    g_allocations = 0;
    g_countAllocations = true;
  }
  ~AllocationScope() { g_countAllocations = false; }
  long count() const { return g_allocations.load(); }
};
}  // namespace bf::test

void* operator new(std::size_t n) {
  if (bf::test::g_countAllocations.load(std::memory_order_relaxed)) ++bf::test::g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// The GL driver allocates with the no-throw forms; they must pair with the delete below.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (bf::test::g_countAllocations.load(std::memory_order_relaxed)) ++bf::test::g_allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
