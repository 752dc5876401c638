#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace posix {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

struct HugePageBlockDeleter {
  void operator()(char* bytes) const noexcept {
    ::operator delete[](bytes, std::align_val_t{kHugePageBytes});
  }
};

// Uninitialised bytes for a large buffer that fills up in order, aligned to a huge page and
// marked for transparent huge pages where the system grants them on request: filling it then
// takes one page fault per 2 MiB instead of one per 4 KiB. Without huge pages it works the same.
using HugePageBlock = std::unique_ptr<char[], HugePageBlockDeleter>;

// size must be a multiple of kHugePageBytes. Throws std::bad_alloc.
HugePageBlock AllocateHugePageBlock(std::size_t size);

}  // namespace posix
