#include "afx/CArray.h"

#include <gtest/gtest.h>

TEST(CArray, GrowsShrinksAndChecksIndexes) {
    CArray<std::int32_t> a;
    a.SetSize(3);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[0] + a[1] + a[2], 0); // new elements are zero
    a[1] = 5;
    a.SetAtGrow(5, 9);
    EXPECT_EQ(a.GetUpperBound(), 5);
    EXPECT_EQ(a[4], 0);
    a.InsertAt(0, -1, 2);
    a.RemoveAt(3, 3);
    const std::int32_t want[] = {-1, -1, 0, 0, 9};
    ASSERT_EQ(a.GetSize(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.GetAt(i), want[i]) << i;
    EXPECT_THROW(a[5], std::out_of_range);
    EXPECT_THROW(a.GetAt(-1), std::out_of_range);
    EXPECT_THROW(a.RemoveAt(4, 2), std::out_of_range);
    EXPECT_THROW(a.SetAtGrow(-1, 0), std::out_of_range);

    CArray<std::int32_t> b;
    b.Add(100);
    EXPECT_EQ(b.Append(a), 1);
    EXPECT_EQ(b.GetSize(), 6);
    b.Copy(a);
    EXPECT_EQ(b.GetSize(), 5);
    b.RemoveAll();
    EXPECT_TRUE(b.IsEmpty());
}

TEST(CArray, PointerAndStringArrays) {
    int x = 1, y = 2;
    CPtrArray pointers;
    pointers.Add(&x);
    pointers.Add(&y);
    EXPECT_EQ(*static_cast<int*>(pointers[1]), 2);
    CStringArray names;
    names.Add("front");
    names.InsertAt(0, "rear");
    EXPECT_EQ(names[0], "rear");
    EXPECT_EQ(names[1], "front");
    CUIntArray counts;
    counts.SetSize(2);
    counts[1] = 7u;
    EXPECT_EQ(counts[0] + counts[1], 7u);
}
