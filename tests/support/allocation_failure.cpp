/*
 * Replaces the global operator new and delete of the whole program, so that a test can make chosen
 * allocations fail. While an AllocationFailure object lives, requests of at least its minimum size
 * throw std::bad_alloc once the permitted number has succeeded. The settings are shared by all
 * threads, so only one such object can be in use at a time. A separate per-thread counter runs
 * whether or not failures are armed.
 */
#include "tests/support/allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed = false;
std::atomic<std::size_t> min_size = 0;
std::atomic<int> allowed = 0;
std::atomic<int> failed = 0;
// Needs no atomic, as each thread has its own copy.
thread_local std::uint64_t allocations_on_this_thread = 0;

bool ShouldFail(std::size_t size) {
  ++allocations_on_this_thread;
  if (!armed.load() || size < min_size.load()) {
    return false;
  }
  // fetch_sub returns the value before the subtraction. With 2 allowed, the calls see 2 and 1 and
  // succeed; the third sees 0 and fails, as do later ones.
  if (allowed.fetch_sub(1) > 0) {
    return false;
  }
  failed.fetch_add(1);
  return true;
}

void* Allocate(std::size_t size) {
  if (ShouldFail(size)) {
    throw std::bad_alloc();
  }
  // malloc may return null for size 0, which would look like exhausted memory.
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (ShouldFail(size)) {
    throw std::bad_alloc();
  }
  const auto align = static_cast<std::size_t>(alignment);
  // The size is rounded up to a multiple of the alignment: 100 bytes at alignment 64 become 128.
  if (void* block = std::aligned_alloc(align, (size + align - 1) / align * align)) {
    return block;
  }
  throw std::bad_alloc();
}

}  // namespace

AllocationFailure::AllocationFailure(std::size_t min_bytes, int succeeding) {
  min_size.store(min_bytes);
  allowed.store(succeeding);
  failed.store(0);
  // Armed last, so that no allocation is judged by half-set values.
  armed.store(true);
}

AllocationFailure::~AllocationFailure() {
  armed.store(false);
}

int AllocationFailure::Failed() const {
  return failed.load();
}

std::uint64_t AllocationsOnThisThread() {
  return allocations_on_this_thread;
}

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
// Memory from malloc and from aligned_alloc is released by free alike, so every form of delete can
// do the same.
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
