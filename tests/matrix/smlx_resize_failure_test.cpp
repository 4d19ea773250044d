// A failed allocation while a matrix grows: the matrix keeps its block and frees it exactly once.
// This program replaces the global allocation functions so that one allocation can be made to fail.
#include "sml/SMLXMatrix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
bool failNextAllocation = false;
}

void* operator new(std::size_t size) {
    if (failNextAllocation) {
        failNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(ResizeFailureTest, FailedGrowthLeavesTheMatrixAsItWas) {
    SMLXMatrix M;
    M.Resize(2, 2);
    for (int e = 0; e < 4; ++e) {
        M.data[e] = float(e);
    }
    float* const block = M.data;
    failNextAllocation = true;
    EXPECT_THROW(M.Resize(5, 5), std::bad_alloc);
    EXPECT_EQ(M.data, block);
    EXPECT_EQ(M.nr, 2);
    EXPECT_EQ(M.nc, 2);
    EXPECT_EQ(M.msize, 4);
    EXPECT_EQ(M.capacity, 4);
    EXPECT_EQ(M.data[3], 3.0f);
    // Growing again works, and the destructor frees the one block it owns.
    M.Resize(5, 5);
    EXPECT_EQ(M.capacity, 25);
}

} // namespace
