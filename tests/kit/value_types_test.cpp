#include "kit/IwExtent.h"

#include <gtest/gtest.h>

TEST(KitExtent, EmptyUnion) {
    IwExtent3d empty, box({0, 0, 0}, {1, 2, 3}), result;
    empty.Union(box, result);
    EXPECT_EQ(result.GetMax(), IwVector3d(1, 2, 3));
}
