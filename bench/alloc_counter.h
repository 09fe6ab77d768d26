// Counts heap allocations in a benchmark program: include in exactly one source file of it.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
// The count only climbs, so a caller takes it before and after a stretch of work and subtracts.
// Relaxed order is enough because no other data is published through it.
inline std::atomic<long long> g_allocations{0};
inline long long Allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace bench

// A request for zero bytes becomes one, because malloc(0) may return null and would then look like
// exhausted memory. The count rises first, so a failed try counts too.
inline void* BenchCountedAlloc(std::size_t n) {
  bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
inline void* BenchCountedAlignedAlloc(std::size_t n, std::align_val_t a) {
  bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t align = static_cast<std::size_t>(a);
  // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 20 bytes
  // at alignment 16 become 35 / 16 * 16 = 32.
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}

// Replacements of the global operators may not be inline, hence the single including source file:
// a second one would define them twice.
void* operator new(std::size_t n) { return BenchCountedAlloc(n); }
void* operator new[](std::size_t n) { return BenchCountedAlloc(n); }
void* operator new(std::size_t n, std::align_val_t a) { return BenchCountedAlignedAlloc(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return BenchCountedAlignedAlloc(n, a); }
// Memory from malloc and from aligned_alloc both go back through free, so the size and alignment
// arguments can be ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
