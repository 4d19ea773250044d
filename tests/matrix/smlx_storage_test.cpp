// Storage, arena, pools, the temporaries counter, assignment and the debug print.
#include "sml/SMLXDispatch.h"
#include "sml/SMLXPools.h"
#include "smlx_test_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using StorageTest = SMLXTest;

bool Aligned16(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

TEST_F(StorageTest, ArenaIsCarvedInShapeOrderAtStartUp) {
    const float* base = SMLXArenaBase();
    const uintptr_t storage = reinterpret_cast<uintptr_t>(SMLXArenaStorage());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base), (storage + 15) & ~uintptr_t(15));
    const int expected[][2] = {{1, 1}, {3, 3}, {3, 1}, {1, 3}, {4, 4}, {4, 1}, {1, 4}, {5, 5}, {5, 1}, {1, 5},
                               {5, 3}, {3, 5}, {5, 6}, {6, 5}, {6, 6}, {6, 1}, {1, 6}, {6, 3}, {3, 6}};
    int offset = 0;
    for (int b = 0; b < SMLXShapeCount; ++b) {
        const int n = expected[b][0] * expected[b][1];
        for (const SMLXMatrix& slot : SMLXShapePools[b].slots) {
            SCOPED_TRACE("block " + std::to_string(b));
            EXPECT_EQ(slot.data, base + offset);
            EXPECT_TRUE(Aligned16(slot.data));
            EXPECT_EQ(slot.msize, n);
            EXPECT_EQ(slot.capacity, n);
            EXPECT_EQ(slot.alignOffset, 0);
            EXPECT_EQ(slot.temporary, 1);
            offset += (n + 3) / 4 * 4;
        }
        EXPECT_EQ(SMLXShapePools[b].ready, 1);
    }
    EXPECT_EQ(offset, 2240);
    EXPECT_EQ(SMLXArenaIndex(), 2240);
}

TEST_F(StorageTest, ShapeIndexSelectsKernelsOnlyForTheNineteenShapes) {
    EXPECT_EQ(lutSizes[0], -1);
    EXPECT_EQ(lutSizes[2], -1);
    EXPECT_EQ(lutSizes[7], -1);
    EXPECT_EQ(lutSizes[99], -1);
    for (int d : {1, 3, 4, 5, 6}) {
        EXPECT_EQ(SMLXShapeIndex(d), d);
    }
    int kernels = 0;
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            const bool specialised = SMLXShapeBlock(r, c) >= 0;
            kernels += specialised;
            EXPECT_EQ(TemporaryTable[r][c] != &SMLXMatrix::GetPoolTemporary, specialised) << r << "x" << c;
            EXPECT_EQ(CopyTable[r][c] != &GenericCopy, specialised) << r << "x" << c;
            EXPECT_EQ(SumTable[r][c] != &GenericSum, specialised) << r << "x" << c;
        }
    }
    EXPECT_EQ(kernels, 19);
    // 3 x 4 has two specialised dimensions but no block of its own; 2 x n always goes generic.
    SMLXMatrix& t34 = SMLXTemporary(3, 4);
    EXPECT_TRUE(&t34 >= GenericPool && &t34 < GenericPool + 8);
    SMLXMatrix& t23 = SMLXTemporary(2, 3);
    EXPECT_TRUE(&t23 >= GenericPool && &t23 < GenericPool + 8);
    EXPECT_EQ(subExpressionsCount, 0);
}

TEST_F(StorageTest, ResizeChecksLimitsAndNeverShrinksItsBlock) {
    SMLXMatrix M;
    EXPECT_EQ(M.data, nullptr);
    EXPECT_EQ(M.capacity, 0);
    M.Resize(99, 99);
    EXPECT_EQ(M.msize, 9801);
    EXPECT_TRUE(Aligned16(M.data));
    EXPECT_GE(M.alignOffset, 1);
    EXPECT_LE(M.alignOffset, 16);
    EXPECT_EQ(FailureOf([&] { M.Resize(100, 1); }), "nrow < sizeof(lutSizes)/sizeof(int)");
    EXPECT_EQ(FailureOf([&] { M.Resize(-1, 1); }), "nrow < sizeof(lutSizes)/sizeof(int)");
    EXPECT_EQ(FailureOf([&] { M.Resize(1, 100); }), "ncol < sizeof(lutSizes)/sizeof(int)");

    SMLXMatrix S;
    SetRows(S, 4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    float* block = S.data;
    S.Resize(2, 2);
    EXPECT_EQ(S.capacity, 16);
    EXPECT_EQ(S.msize, 4);
    S.Resize(4, 4);
    EXPECT_EQ(S.data, block);
    EXPECT_EQ(Elements(S)[15], 16.0f);
}

TEST_F(StorageTest, ReshapeStaysWithinTheCurrentElementCount) {
    SMLXMatrix M;
    M.Resize(2, 2);
    M.Reshape(3, 1);
    EXPECT_EQ(M.nr, 3);
    EXPECT_EQ(M.nc, 1);
    EXPECT_EQ(M.msize, 3);
    EXPECT_EQ(FailureOf([&] { M.Reshape(2, 2); }), "msize >= nrow * ncol");
    EXPECT_EQ(FailureOf([&] { M.Reshape(100, 0); }), "nrow < sizeof(lutSizes)/sizeof(int)");
}

TEST_F(StorageTest, RowAccessIsChecked) {
    SMLXMatrix M;
    SetRows(M, 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(M[1][2], 6.0f);
    const SMLXMatrix& C = M;
    EXPECT_EQ(C[1][0], 4.0f);
    EXPECT_EQ(FailureOf([&] { (void)M[2]; }), "i >= 0 && i < nr");
    EXPECT_EQ(FailureOf([&] { (void)C[-1]; }), "i >= 0 && i < nr");
}

TEST_F(StorageTest, ShapeRingWrapsAfterEightAndCountsTemporaries) {
    std::vector<SMLXMatrix*> taken;
    for (int i = 0; i < 8; ++i) {
        taken.push_back(&SMLXTemporary(3, 3));
    }
    EXPECT_EQ(subExpressionsCount, 8);
    for (int i = 0; i < 8; ++i) {
        for (int j = i + 1; j < 8; ++j) {
            EXPECT_NE(taken[i], taken[j]);
        }
        EXPECT_EQ(taken[i]->nr, 3);
        EXPECT_EQ(taken[i]->nc, 3);
    }
    EXPECT_EQ(FailureOf([] { SMLXTemporary(3, 3); }), "++subExpressionsCount <= SMLXMatrix::poolSize");

    // An assignment resets the count; the ring itself goes on: the next slot is the second one,
    // since the failed ninth request took the first.
    SMLXMatrix target;
    target = *taken[0];
    EXPECT_EQ(subExpressionsCount, 0);
    EXPECT_EQ(&SMLXTemporary(3, 3), taken[1]);
}

TEST_F(StorageTest, NinthShapeTemporaryAfterAResetIsTheFirstAgain) {
    SMLXMatrix& first = SMLXTemporary(5, 1);
    for (int i = 0; i < 7; ++i) {
        SMLXTemporary(5, 1);
    }
    subExpressionsCount = 0;
    EXPECT_EQ(&SMLXTemporary(5, 1), &first);
}

TEST_F(StorageTest, CounterIsSharedByAllShapesAndResetByInPlaceKernels) {
    SMLXMatrix A, B;
    SetRows(A, 3, 1, {1, 2, 3});
    SetRows(B, 3, 1, {1, 1, 1});
    for (int i = 0; i < 5; ++i) {
        SMLXTemporary(3, 1);
    }
    for (int i = 0; i < 3; ++i) {
        SMLXTemporary(3, 3);
    }
    EXPECT_EQ(subExpressionsCount, 8);
    EXPECT_EQ(FailureOf([] { SMLXTemporary(6, 6); }), "++subExpressionsCount <= SMLXMatrix::poolSize");

    subExpressionsCount = 8;
    AddToTable[3][1](A, B);
    EXPECT_EQ(subExpressionsCount, 0);
    AddToTable[3][1](A, B); // resets even from 0
    EXPECT_EQ(subExpressionsCount, 0);
    subExpressionsCount = 5;
    SubtractFromTable[3][1](A, B);
    EXPECT_EQ(subExpressionsCount, 0);
    EXPECT_EQ(Elements(A), (std::vector<float>{2, 3, 4}));

    // Copy, fill, the generic pool and the generic in-place routines leave the count alone.
    subExpressionsCount = 4;
    CopyTable[3][1](A, B);
    FillTable[3][1](A, 2.0f);
    SMLXMatrix C, D;
    SetRows(C, 2, 2, {1, 2, 3, 4});
    SetRows(D, 2, 2, {1, 1, 1, 1});
    GenericSum(C, D);
    GenericAddTo(C, D);
    SMLXMatrix::GetPoolTemporary(7, 7);
    EXPECT_EQ(subExpressionsCount, 4);
}

TEST_F(StorageTest, GenericRingWrapsAfterEight) {
    const int before = GenericPoolCounter;
    SMLXMatrix& first = SMLXMatrix::GetPoolTemporary(2, 2);
    EXPECT_EQ(first.temporary, 1);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NE(&SMLXMatrix::GetPoolTemporary(2, 2), &first);
    }
    EXPECT_EQ(&SMLXMatrix::GetPoolTemporary(7, 2), &first);
    EXPECT_EQ(first.nr, 7);
    EXPECT_EQ(GenericPoolCounter, before + 9);
    EXPECT_EQ(subExpressionsCount, 0);
}

TEST_F(StorageTest, GenericRingSurvivesTheEndOfTheCounterRange) {
    GenericPoolCounter = 2147483647;
    SMLXMatrix& last = SMLXMatrix::GetPoolTemporary(2, 2);
    EXPECT_EQ(&last, &GenericPool[7]);
    EXPECT_EQ(&SMLXMatrix::GetPoolTemporary(2, 2), &GenericPool[0]);
}

TEST_F(StorageTest, AssignmentCopiesShapeAndValuesAndRefusesItself) {
    SMLXMatrix A, B;
    SetRows(A, 2, 3, {1, 2, 3, 4, 5, 6});
    B = A;
    EXPECT_EQ(B.nr, 2);
    EXPECT_EQ(B.nc, 3);
    EXPECT_EQ(B.temporary, 1);
    EXPECT_EQ(Elements(B), Elements(A));
    EXPECT_EQ(FailureOf([&] { B = B; }), "this != &B");

    SMLXMatrix& clone = A.Clone();
    EXPECT_NE(&clone, &A);
    EXPECT_EQ(Elements(clone), Elements(A));
    SMLXMatrix S;
    SetRows(S, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    SMLXMatrix& shapeClone = S.Clone(); // from the 3 x 3 ring; the copy resets the count
    EXPECT_EQ(shapeClone.msize, 9);
    EXPECT_EQ(Elements(shapeClone), Elements(S));
    EXPECT_EQ(subExpressionsCount, 0);

    S.Fill(-0.0f);
    for (float v : Elements(S)) {
        EXPECT_EQ(Bits(v), Bits(-0.0f));
    }
    A.Zero();
    EXPECT_EQ(Elements(A), std::vector<float>(6, 0.0f));
}

std::vector<std::string> printed;
void Record(const char* text) {
    printed.emplace_back(text);
}

TEST_F(StorageTest, PrintWritesAnInitialiserListToTheDebugOutput) {
    printed.clear();
    SMLXDebugOutputHandler previous = SMLXSetDebugOutputHandler(&Record);
    SMLXMatrix M;
    SetRows(M, 1, 2, {1, 2});
    M.Print(nullptr);
    EXPECT_EQ(printed, (std::vector<std::string>{"\t{\n{", "  1.000000000, ", "  2.000000000}}\n"}));

    printed.clear();
    SetRows(M, 2, 1, {-0.5f, 3});
    M.Print("M");
    EXPECT_EQ(printed, (std::vector<std::string>{"M = {\n{", " -0.500000000},\n{", "  3.000000000}}\n"}));

    // A name too long for the buffer is cut, and the check on the buffer reports it.
    printed.clear();
    const std::string longName(300, 'n');
    EXPECT_EQ(FailureOf([&] { M.Print(longName.c_str()); }), "strlen(str) < sizeof(str) - 15");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].size(), 199u);
    SMLXSetDebugOutputHandler(previous);
}

std::vector<std::string> reports;
void Count(const char* expression, const char*, int) {
    reports.emplace_back(expression);
}

TEST_F(StorageTest, CheckValuesReportsEveryElementNotAboveMinusTenToTheTwelve) {
    reports.clear();
    SMLXSetAssertHandler(&Count);
    SMLXMatrix M;
    SetRows(M, 2, 2, {-1e12f, 0.0f, -9e11f, FromBits(0x7fc00000u)});
    SMLXCheckValues(M);
    EXPECT_EQ(reports, (std::vector<std::string>{"A[i][j] > -1000000000000", "A[i][j] > -1000000000000"}));
}

} // namespace
