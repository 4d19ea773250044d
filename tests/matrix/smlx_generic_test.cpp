// Generic element-wise routines, the general product, blocks and the conversions to and from 6 rows.
#include "sml/SMLXDispatch.h"
#include "sml/SMLXExtra.h"
#include "sml/SMLXPools.h"
#include "smlx_test_support.h"

#include <vector>

namespace {

using GenericTest = SMLXTest;

TEST_F(GenericTest, ProductFormsAndTheirRequirements) {
    SMLXMatrix A, B, T;
    SetRows(A, 2, 3, {1, 2, 3, 4, 5, 6});
    SetRows(B, 4, 2, {1, 0, 0, 1, 2, 2, 9, 9}); // one row more than A.B needs
    SMLXMatrix B2;                              // for A^T.B: 2 x 2
    SetRows(B2, 2, 2, {1, 2, 3, 4});
    T.Product(A, B, false, false); // uses rows 0..2 of B only
    EXPECT_EQ(T.nr, 2);
    EXPECT_EQ(T.nc, 2);
    EXPECT_EQ(Elements(T), (std::vector<float>{7, 8, 16, 17}));
    EXPECT_EQ(T.temporary, 1);
    T.Product(A, B2, true, false); // 3 x 2
    EXPECT_EQ(Elements(T), (std::vector<float>{13, 18, 17, 24, 21, 30}));
    T.Product(A, A, false, true); // 2 x 2: A.A^T
    EXPECT_EQ(Elements(T), (std::vector<float>{14, 32, 32, 77}));
    T.Product(A, B2, true, true); // 3 x 2: A^T.B2^T
    EXPECT_EQ(Elements(T), (std::vector<float>{9, 19, 12, 26, 15, 33}));

    SMLXMatrix Wide;
    SetRows(Wide, 2, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(FailureOf([&] { T.Product(Wide, B, false, false); }), "A.nc <= B.nr");
    EXPECT_EQ(FailureOf([&] { T.Product(B, B2, true, false); }), "A.nr <= B.nr");
    EXPECT_EQ(FailureOf([&] { T.Product(Wide, B, false, true); }), "A.nc <= B.nc");
    EXPECT_EQ(FailureOf([&] { T.Product(B, B2, true, true); }), "A.nr <= B.nc");
    EXPECT_EQ(FailureOf([&] { A.Product(A, B, false, false); }), "this != &A && this != &B");
}

TEST_F(GenericTest, GeneralProductRoundsAfterEveryTerm) {
    SMLXMatrix A, B, T;
    SetRows(A, 2, 3, {1e8f, 1, -1e8f, 0, 0, 0});
    SetRows(B, 3, 1, {1, 1, 1});
    T.Product(A, B, false, false);
    EXPECT_EQ(T[0][0], 0.0f);
}

TEST_F(GenericTest, ElementwiseMembersRequireEqualShapes) {
    SMLXMatrix A, B, C;
    SetRows(A, 2, 3, {1, 2, 3, 4, 5, 6});
    SetRows(B, 2, 3, {6, 5, 4, 3, 2, 1});
    SetRows(C, 3, 2, {1, 1, 1, 1, 1, 1});
    EXPECT_EQ(FailureOf([&] { A.AddInPlace(C); }), "nr == B.nr && nc == B.nc");
    EXPECT_EQ(FailureOf([&] { A.SubtractInPlace(C); }), "nr == B.nr && nc == B.nc");
    EXPECT_EQ(FailureOf([&] { A.ReverseSubtractInPlace(C); }), "nr == B.nr && nc == B.nc");
    A.AddInPlace(B);
    EXPECT_EQ(Elements(A), std::vector<float>(6, 7.0f));
    A.ReverseSubtractInPlace(B); // B - A
    EXPECT_EQ(Elements(A), (std::vector<float>{-1, -2, -3, -4, -5, -6}));
    A.ScaleInPlace(-2.0f);
    EXPECT_EQ(Elements(A), (std::vector<float>{2, 4, 6, 8, 10, 12}));
    SMLXMatrix& half = A.Scaled(0.5f);
    EXPECT_EQ(half.nr, 2);
    EXPECT_EQ(Elements(half), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    A.SubtractInPlace(B);
    EXPECT_EQ(Elements(A), (std::vector<float>{-4, -1, 2, 5, 8, 11}));
}

TEST_F(GenericTest, GenericSumAndDifferenceUseTheGenericPool) {
    SMLXMatrix A, B;
    SetRows(A, 2, 2, {1, 2, 3, 4});
    SetRows(B, 2, 2, {4, 3, 2, 1});
    SMLXMatrix& sum = SMLXSum(A, B);
    EXPECT_TRUE(&sum >= GenericPool && &sum < GenericPool + 8);
    EXPECT_EQ(Elements(sum), std::vector<float>(4, 5.0f));
    SMLXMatrix& difference = GenericDifference(A, B);
    EXPECT_EQ(Elements(difference), (std::vector<float>{-3, -1, 1, 3}));
    EXPECT_EQ(subExpressionsCount, 0);
}

TEST_F(GenericTest, BlocksAddSubtractAndCopyWithinBounds) {
    SMLXMatrix tgt, GM;
    SetRows(tgt, 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    SetRows(GM, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    SMLXAddBlock(tgt, GM, 0, 1, 2, 2, 1, 1); // GM[0..1][1..2] onto tgt[1..2][1..2]
    EXPECT_EQ(Elements(tgt), (std::vector<float>{0, 0, 0, 0, 2, 3, 0, 6, 7}));
    SMLXSubtractBlock(tgt, GM, 1, 3, 1, 1, 0, 0);
    EXPECT_EQ(tgt[0][0], -8.0f);
    SMLXCopyBlock(tgt, GM, 0, 0, 1, 3, 2, 0);
    EXPECT_EQ(Elements(tgt), (std::vector<float>{-8, 0, 0, 0, 2, 3, 1, 2, 3}));

    const char* addText =
        "((r1+r)<=tgt.nrows()) && ((c1+c)<=tgt.ncols()) && ((r0+r)<=GM.nrows()) && ((c0+c)<=GM.ncols())";
    EXPECT_EQ(FailureOf([&] { SMLXAddBlock(tgt, GM, 0, 0, 2, 2, 2, 0); }), addText);
    EXPECT_EQ(FailureOf([&] { SMLXSubtractBlock(tgt, GM, 0, 3, 1, 2, 0, 0); }), addText);
    EXPECT_EQ(FailureOf([&] { SMLXCopyBlock(tgt, GM, 0, 0, 1, 4, 0, 0); }),
              "((r1+r) <= tgt.nrows()) && ((c1+c) <= tgt.ncols()) && ((r0+r) <= T.nrows()) && ((c0+c) <= "
              "T.ncols())");
}

TEST_F(GenericTest, ColumnsStopAtTheTargetsEnd) {
    SMLXMatrix tgt, B;
    SetRows(tgt, 5, 1, {0, 0, 0, 0, 0});
    SetRows(B, 4, 1, {1, 2, 3, 4});
    SMLXAddColumn(tgt, B, 3, 10);
    EXPECT_EQ(Elements(tgt), (std::vector<float>{0, 0, 0, 1, 2}));
    SMLXSubtractColumn(tgt, B, 0, 2);
    EXPECT_EQ(Elements(tgt), (std::vector<float>{-1, -2, 0, 1, 2}));
    SMLXMatrix wide;
    SetRows(wide, 2, 2, {0, 0, 0, 0});
    EXPECT_EQ(FailureOf([&] { SMLXAddColumn(wide, B, 0, 1); }), "tgt.ncols() == 1");

    const float rows3[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    SMLXMatrix M;
    SetRows(M, 2, 2, {0, 0, 0, 0});
    SMLXCopyFromArray3(M, rows3, 1, 1, 2, 2, 0, 0);
    EXPECT_EQ(Elements(M), (std::vector<float>{5, 6, 8, 9}));
}

TEST_F(GenericTest, ExpandToSixRows) {
    SMLXMatrix one, row, three, threeWide, six;
    SetRows(one, 1, 1, {7});
    SetRows(row, 1, 4, {1, 2, 3, 4});
    SetRows(three, 3, 1, {1, 2, 3});
    SetRows(threeWide, 3, 2, {1, 2, 3, 4, 5, 6});
    SetRows(six, 6, 1, {1, 2, 3, 4, 5, 6});

    SMLXMatrix& slot2 = SMLXExpandSlot2(one);
    EXPECT_EQ(SMLXShapeBlock(6, 1), SMLXShapeBlock(slot2.nr, slot2.nc));
    EXPECT_EQ(Elements(slot2), (std::vector<float>{0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(subExpressionsCount, 1); // taken from the 6 x 1 ring
    EXPECT_EQ(Elements(SMLXExpandSlot5(one)), (std::vector<float>{0, 0, 0, 0, 0, 7}));
    EXPECT_EQ(Elements(SMLXExpandTop3(three)), (std::vector<float>{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(Elements(SMLXExpandAll6(six)), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    SMLXMatrix& wide = SMLXExpandSlot2(row);
    EXPECT_EQ(wide.nr, 6);
    EXPECT_EQ(wide.nc, 4);
    std::vector<float> expected(24, 0.0f);
    for (int j = 0; j < 4; ++j) {
        expected[8 + j] = float(j + 1);
    }
    EXPECT_EQ(Elements(wide), expected);
    EXPECT_EQ(Elements(SMLXExpandTop3(threeWide)), (std::vector<float>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(FailureOf([&] { SMLXExpandSlot5(threeWide); }), "A.nrows() == 1");
    EXPECT_EQ(FailureOf([&] { SMLXExpandTop3(row); }), "A.nrows() == 3");
    EXPECT_EQ(FailureOf([&] { SMLXExpandAll6(threeWide); }), "A.nrows() == 6");
    SMLXMatrix sixWide;
    SetRows(sixWide, 6, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(Elements(SMLXExpandAll6(sixWide)), Elements(sixWide));
}

TEST_F(GenericTest, ReduceFromSixRowsKeepsTheElementCount) {
    SMLXMatrix M;
    M.Resize(6, 6);
    for (int e = 0; e < 36; ++e) {
        M.data[e] = float(e);
    }
    SMLXReduceSlot5(M);
    EXPECT_EQ(M.nr, 1);
    EXPECT_EQ(M.nc, 6);
    EXPECT_EQ(M.msize, 36);
    EXPECT_EQ(Elements(M), (std::vector<float>{30, 31, 32, 33, 34, 35}));
    M.SetRows(6);
    SMLXReduceSlot2(M);
    EXPECT_EQ(Elements(M), (std::vector<float>{12, 13, 14, 15, 16, 17}));
    M.SetRows(6);
    SMLXReduceTop3(M);
    EXPECT_EQ(M.nr, 3);
    EXPECT_EQ(&SMLXReduceAll6(M), &M);
}

} // namespace
