#include "posix/huge_page_block.h"

#include <sys/mman.h>

namespace posix {

HugePageBlock AllocateHugePageBlock(std::size_t size) {
  HugePageBlock block(static_cast<char*>(::operator new[](size, std::align_val_t{kHugePageBytes})));
  ::madvise(block.get(), size, MADV_HUGEPAGE);  // a wish; refused, the block is as good
  return block;
}

}  // namespace posix
