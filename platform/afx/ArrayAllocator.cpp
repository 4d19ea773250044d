#include "afx/ArrayAllocator.h"

#include <sys/mman.h>

namespace afx {

namespace {

// A large block's size in whole huge pages, so that its last page is a huge one too.
std::size_t LargeBlockBytes(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - (kHugePageBytes - 1))
        throw std::bad_alloc();
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

} // namespace

void* AllocateLarge(std::size_t bytes, std::size_t alignment) {
    if (bytes < kLargeBlockBytes)
        return alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__
                   ? ::operator new(bytes)
                   : ::operator new (bytes, std::align_val_t{alignment});
    const std::size_t rounded = LargeBlockBytes(bytes);
    void* block = ::operator new (rounded, std::align_val_t{kHugePageBytes});
    // Only advice: without huge pages the block is used all the same.
    ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void FreeLarge(void* block, std::size_t bytes, std::size_t alignment) noexcept {
    if (bytes < kLargeBlockBytes) {
        if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete(block, bytes);
        else
            ::operator delete (block, bytes, std::align_val_t{alignment});
        return;
    }
    ::operator delete (block, (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes,
                       std::align_val_t{kHugePageBytes});
}

} // namespace afx
