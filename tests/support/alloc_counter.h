// Counts the heap allocations made through operator new, for the tests and benchmarks that show a
// warm frame allocates nothing. Link the program with bf_alloc_counter (tests and benchmarks do);
// the counting forms of operator new live in alloc_counter.cpp.
#pragma once

namespace bf::test {

// Allocations made through any form of operator new since the program started, on every thread.
long long Allocations();

// The allocations made while it lives.
class AllocationScope {
 public:
  AllocationScope() : start_(Allocations()) {}
  long long count() const { return Allocations() - start_; }

 private:
  long long start_;
};

}  // namespace bf::test
