#include "afx/CArray.h"
#include "afx/CMemFile.h"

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

// Growing again within memory the array already holds gives zeros, not the values it held there.
TEST(CArray, RegrownElementsAreZero) {
    CArray<std::int32_t> a;
    const auto fillThenEmpty = [&a] {
        a.SetSize(64);
        for (std::int32_t& v : a)
            v = 7;
        a.SetSize(0);
    };
    fillThenEmpty();
    a.SetSize(64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(a[i], 0) << "SetSize " << i;
    fillThenEmpty();
    a.SetAtGrow(63, 1);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(a[i], 0) << "SetAtGrow " << i;
    fillThenEmpty();
    a.InsertAt(40, 1);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(a[i], 0) << "InsertAt " << i;
}

// An array past the size that goes into huge pages: grown element by element across it, copied, stored
// and loaded again, it keeps every value.
TEST(CArray, LargeArrayKeepsItsValues) {
    const int count = static_cast<int>(3 * afx::kLargeBlockBytes / sizeof(float)) + 5;
    CArray<float, float> a;
    for (int i = 0; i < count; ++i)
        a.Add(static_cast<float>(i) * 0.5f);
    CArray<float, float> copy;
    copy.Copy(a);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        copy.Serialize(ar);
        ar.Close();
    }
    copy.RemoveAll();
    file.SeekToBegin();
    CArray<float, float> loaded;
    {
        CArchive ar(&file, CArchive::load);
        loaded.Serialize(ar);
    }
    ASSERT_EQ(loaded.GetSize(), count);
    for (int i = 0; i < count; ++i)
        if (loaded[i] != static_cast<float>(i) * 0.5f)
            FAIL() << "element " << i << " is " << loaded[i];
}
