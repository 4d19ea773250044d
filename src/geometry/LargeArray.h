#pragma once

#include "afx/ArrayAllocator.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

// An octree build's large arrays take their memory as the framework's arrays do: a build touches every
// page of them once, and huge pages spare it most of the faults.
template <typename T>
struct LargeDelete {
    std::size_t bytes = 0;
    void operator()(T* p) const { afx::FreeLarge(p, bytes, alignof(T)); }
};

template <typename T>
using LargeArray = std::unique_ptr<T[], LargeDelete<T>>;

// Room for count objects, not constructed.
template <typename T>
LargeArray<T> NewLargeArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(T);
    return LargeArray<T>(static_cast<T*>(afx::AllocateLarge(bytes, alignof(T))), LargeDelete<T>{bytes});
}
