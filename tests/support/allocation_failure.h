#pragma once

#include <cstddef>
#include <cstdint>

// Makes operator new fail on demand in a test executable that links the allocation_failure
// library (it replaces the global operator new and delete). Only large allocations are made to
// fail, so the test framework's own small ones go on working.
class AllocationFailure {
 public:
  // From now on, the allocation of at least min_bytes that comes after `succeeding` more such
  // allocations, and every one after it, throws std::bad_alloc.
  AllocationFailure(std::size_t min_bytes, int succeeding);
  ~AllocationFailure();  // allocations succeed again
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  int Failed() const;  // allocations refused so far
};

// How many times the calling thread has called operator new so far, refused or not: a thread
// that must not allocate shows it by reading the same figure before and after its work.
std::uint64_t AllocationsOnThisThread();
