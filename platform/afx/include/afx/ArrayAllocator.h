#pragma once
// How the framework's arrays take their memory.
//
// AllocateLarge gives a block from kLargeBlockBytes on in whole 2 MB pages, aligned to them and
// advised as transparent huge pages: filling a fresh block of a large mesh then takes a few hundred
// page faults instead of tens of thousands, which on a virtual machine cost more than the copy. Smaller
// blocks are plain. Every block comes from ::operator new, so a program's own count of its heap sees
// them all.
//
// ArrayAllocator<T> takes its blocks so, and constructs an element given no value by default
// initialisation: a number is left unset. A container on it must value-initialise explicitly where it
// grows (CArray does); only a load that overwrites every new element at once leaves them unset, so that
// each page is written once, not zeroed first.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace afx {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Blocks from this size on go into huge pages.
inline constexpr std::size_t kLargeBlockBytes = 4 * kHugePageBytes;

// Room for bytes at the alignment (a power of two up to kHugePageBytes); throws std::bad_alloc.
// Release it with FreeLarge and the same bytes and alignment.
void* AllocateLarge(std::size_t bytes, std::size_t alignment);
void FreeLarge(void* block, std::size_t bytes, std::size_t alignment) noexcept;

template <class T>
class ArrayAllocator {
public:
    using value_type = T;

    ArrayAllocator() noexcept = default;
    template <class U>
    ArrayAllocator(const ArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLarge(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { FreeLarge(block, count * sizeof(T), alignof(T)); }

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        std::construct_at(at, std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const ArrayAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace afx
