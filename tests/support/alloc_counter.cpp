// Every form of operator new counts, then hands the request to the definition it replaces: the
// sanitizer's in the sanitized build (so its new/delete pairing checks and reports stay) or the
// standard library's. operator delete is not replaced at all, so the two always match.
#include "alloc_counter.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> g_allocations{0};

// The standard library's array and no-throw forms call the plain one; only the outermost call counts.
thread_local int t_depth = 0;

struct Depth {
  bool outermost;
  Depth() : outermost(t_depth++ == 0) {
    if (outermost) g_allocations.fetch_add(1, std::memory_order_relaxed);
  }
  ~Depth() { --t_depth; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;
};

// The definition this program's own replaces: the next one in the lookup order. Every linked program
// has one (the standard library's at the latest); memory from anywhere else would not match its delete.
template <class Fn>
Fn Next(const char* symbol) {
  if (void* f = dlsym(RTLD_NEXT, symbol)) return reinterpret_cast<Fn>(f);
  std::fprintf(stderr, "alloc_counter: no %s after this program's own\n", symbol);
  std::abort();
}

using Plain = void* (*)(std::size_t);
using Aligned = void* (*)(std::size_t, std::align_val_t);
using PlainNoThrow = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
using AlignedNoThrow = void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&) noexcept;

}  // namespace

namespace bf::test {
long long Allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace bf::test

// Itanium-mangled names of the eight forms (size_t is unsigned long on every target this builds for).
void* operator new(std::size_t n) {
  static const Plain next = Next<Plain>("_Znwm");
  Depth d;
  return next(n);
}
void* operator new[](std::size_t n) {
  static const Plain next = Next<Plain>("_Znam");
  Depth d;
  return next(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
  static const Aligned next = Next<Aligned>("_ZnwmSt11align_val_t");
  Depth d;
  return next(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  static const Aligned next = Next<Aligned>("_ZnamSt11align_val_t");
  Depth d;
  return next(n, a);
}
void* operator new(std::size_t n, const std::nothrow_t& t) noexcept {
  static const PlainNoThrow next = Next<PlainNoThrow>("_ZnwmRKSt9nothrow_t");
  Depth d;
  return next(n, t);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  static const PlainNoThrow next = Next<PlainNoThrow>("_ZnamRKSt9nothrow_t");
  Depth d;
  return next(n, t);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  static const AlignedNoThrow next = Next<AlignedNoThrow>("_ZnwmSt11align_val_tRKSt9nothrow_t");
  Depth d;
  return next(n, a, t);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  static const AlignedNoThrow next = Next<AlignedNoThrow>("_ZnamSt11align_val_tRKSt9nothrow_t");
  Depth d;
  return next(n, a, t);
}
