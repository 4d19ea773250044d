// The shape kernels against independent loop references with the same grouping, bit for bit.
#include "sml/SMLXDispatch.h"
#include "sml/SMLXPools.h"
#include "smlx_test_support.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using ShapeKernelTest = SMLXTest;

struct Shape {
    int rows, cols;
    std::vector<int> free; // free dimensions of the block's products
};

// Written out independently of the library's own tables.
const std::vector<Shape> kBlocks = {
    {1, 1, {6, 1}},       {3, 3, {6, 3, 1}},    {3, 1, {3, 1}},       {1, 3, {3, 1}},
    {4, 4, {4, 1}},       {4, 1, {4, 1}},       {1, 4, {4, 1}},       {5, 5, {6, 5, 3, 1}},
    {5, 1, {6, 5, 3, 1}}, {1, 5, {6, 5, 3, 1}}, {5, 3, {6, 5, 3, 1}}, {3, 5, {6, 5, 3, 1}},
    {5, 6, {6, 5, 3, 1}}, {6, 5, {6, 5, 3, 1}}, {6, 6, {6, 5, 3, 1}}, {6, 1, {6, 5, 3, 1}},
    {1, 6, {6, 5, 3, 1}}, {6, 3, {6, 5, 3, 1}}, {3, 6, {6, 5, 3, 1}},
};

// The grouping of m exact double terms, written as a loop over pairs and runs.
double Grouped(const std::vector<double>& t) {
    switch (t.size()) {
    case 1:
        return t[0];
    case 3:
        return (t[0] + t[1]) + t[2];
    case 4:
        return (t[0] + t[1]) + (t[2] + t[3]);
    case 5: {
        double s = t[0];
        for (int k = 1; k < 5; ++k) {
            s += t[k];
        }
        return s;
    }
    case 6: {
        double pairs[3];
        for (int k = 0; k < 3; ++k) {
            pairs[k] = t[2 * k] + t[2 * k + 1];
        }
        return pairs[0] + (pairs[1] + pairs[2]);
    }
    }
    ADD_FAILURE() << "no kernel has " << t.size() << " terms";
    return 0.0;
}

double LeftToRight(const std::vector<double>& t) {
    double s = 0.0;
    for (double x : t) {
        s += x;
    }
    return s;
}

// The exact terms of element (i, j) of op(A) x op(B), from the definition of each form.
std::vector<double> Terms(const SMLXMatrix& A, const SMLXMatrix& B, SMLXForm form, int i, int j) {
    const bool tA = form == SMLXForm::AtB || form == SMLXForm::AtBt;
    const bool tB = form == SMLXForm::ABt || form == SMLXForm::AtBt;
    const int m = tA ? A.nr : A.nc;
    std::vector<double> t;
    for (int k = 0; k < m; ++k) {
        const float a = tA ? A[k][i] : A[i][k];
        const float b = tB ? B[j][k] : B[k][j];
        t.push_back(double(a) * double(b));
    }
    return t;
}

// Values that cancel: multiples of 2^40 next to ordinary values, so the grouping shows in the result.
float Value(std::mt19937& rng, bool big) {
    std::uniform_real_distribution<float> small(-1.0f, 1.0f);
    std::uniform_int_distribution<int> k(-3, 3);
    if (big && rng() % 2) {
        return float(k(rng)) * 1099511627776.0f;
    }
    return rng() % 3 ? small(rng) : float(k(rng));
}

void Randomise(SMLXMatrix& M, int rows, int cols, std::mt19937& rng, bool big) {
    M.Resize(static_cast<int16_t>(rows), static_cast<int16_t>(cols));
    for (int e = 0; e < rows * cols; ++e) {
        M.data[e] = Value(rng, big);
    }
}

bool InRing(const SMLXMatrix& T, int rows, int cols) {
    const int b = SMLXShapeBlock(rows, cols);
    return b >= 0 && &T >= SMLXShapePools[b].slots && &T < SMLXShapePools[b].slots + 8;
}

TEST_F(ShapeKernelTest, EveryProductCellMatchesTheGroupedReferenceBitForBit) {
    std::mt19937 rng(20261214);
    const SMLXForm forms[] = {SMLXForm::AB, SMLXForm::ABt, SMLXForm::AtB, SMLXForm::AtBt};
    int cells = 0, groupingVisible = 0;
    for (const Shape& s : kBlocks) {
        for (int p : s.free) {
            for (SMLXForm form : forms) {
                const bool tA = form == SMLXForm::AtB || form == SMLXForm::AtBt;
                const bool tB = form == SMLXForm::ABt || form == SMLXForm::AtBt;
                const int m = tA ? s.rows : s.cols;
                const int rows = tA ? s.cols : s.rows;
                const std::string cell = std::to_string(s.rows) + "x" + std::to_string(s.cols) +
                                         " p=" + std::to_string(p) + " form " + std::to_string(int(form));
                SCOPED_TRACE(cell);
                const auto kernel = ProductTable[int(form)][s.rows][s.cols][p];
                const auto generic =
                    std::vector<SMLXBinaryFn>{&GenericProductAB, &GenericProductABt, &GenericProductAtB,
                                              &GenericProductAtBt}[int(form)];
                ASSERT_NE(kernel, generic);
                ++cells;
                for (int trial = 0; trial < 20; ++trial) {
                    SMLXMatrix A, B;
                    Randomise(A, s.rows, s.cols, rng, true);
                    Randomise(B, tB ? p : m, tB ? m : p, rng, false);
                    subExpressionsCount = 0;
                    SMLXMatrix& T = kernel(A, B);
                    ASSERT_TRUE(InRing(T, rows, p));
                    ASSERT_EQ(subExpressionsCount, 1);
                    for (int i = 0; i < rows; ++i) {
                        for (int j = 0; j < p; ++j) {
                            const std::vector<double> t = Terms(A, B, form, i, j);
                            const float expected = float(Grouped(t));
                            ASSERT_EQ(Bits(T.data[i * p + j]), Bits(expected)) << "element " << i << "," << j;
                            groupingVisible += float(LeftToRight(t)) != expected;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(cells, 252);
    // The data make the grouping matter: a left-to-right sum would differ in some elements.
    EXPECT_GT(groupingVisible, 0);
}

TEST_F(ShapeKernelTest, ProductCellsWithoutKernelsAreGeneric) {
    EXPECT_EQ(ProductTable[0][3][3][5], &GenericProductAB);
    EXPECT_EQ(ProductTable[1][3][1][5], &GenericProductABt);
    EXPECT_EQ(ProductTable[2][3][1][6], &GenericProductAtB);
    EXPECT_EQ(ProductTable[3][1][1][4], &GenericProductAtBt);
    EXPECT_EQ(ProductTable[0][0][3][3], &GenericProductAB);
    EXPECT_EQ(ProductTable[0][3][4][4], &GenericProductAB);
    int kernels = 0;
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            for (int p = 0; p < 7; ++p) {
                kernels += ProductTable[0][r][c][p] != &GenericProductAB;
            }
        }
    }
    EXPECT_EQ(kernels, 63);
}

struct GroupingCase {
    const char* name;
    int n;
    std::vector<float> row;    // row 0 of A
    std::vector<float> column; // column 0 of B
    float kernel;              // element (0, 0) by the shape kernel
    float generic;             // the same by the generic product, rounding after every term
};

TEST_F(ShapeKernelTest, GroupingCasesOfSquareProducts) {
    const std::vector<GroupingCase> cases = {
        {"3x3 cancellation", 3, {1e8f, 1, -1e8f}, {1, 1, 1}, 1.0f, 0.0f},
        // (1e8 + 1) + (-1e8 + 1): pairs first, so both ones survive.
        {"4x4 pairs", 4, {1e8f, 1, -1e8f, 1}, {1, 1, 1, 1}, 2.0f, 1.0f},
        // (((1e8 + 1) + 1) - 1e8) + 1 from left to right keeps every one in double.
        {"5x5 left to right", 5, {1e8f, 1, 1, -1e8f, 1}, {1, 1, 1, 1, 1}, 3.0f, 1.0f},
        // (1 + 1) + ((2^60 + 1) + (-2^60 + 1)): the first pair survives, a running sum loses it.
        {"6x6 pairs of pairs",
         6,
         {1, 1, 1.1529215e18f, 1, -1.1529215e18f, 1},
         {1, 1, 1, 1, 1, 1},
         2.0f,
         1.0f},
    };
    for (const GroupingCase& c : cases) {
        SCOPED_TRACE(c.name);
        SMLXMatrix A, B;
        A.Resize(static_cast<int16_t>(c.n), static_cast<int16_t>(c.n));
        B.Resize(static_cast<int16_t>(c.n), static_cast<int16_t>(c.n));
        A.Zero();
        B.Zero();
        for (int k = 0; k < c.n; ++k) {
            A[0][k] = c.row[k];
            B[k][0] = c.column[k];
        }
        subExpressionsCount = 0;
        EXPECT_EQ(SMLXMultiply(A, B)[0][0], c.kernel);
        SMLXMatrix G;
        G.Product(A, B, false, false);
        EXPECT_EQ(G[0][0], c.generic);
    }
}

TEST_F(ShapeKernelTest, FourByFourElementIsPairedExactProducts) {
    // a00*b00 + a01*b10 is exact in double; a float running sum would round it first.
    SMLXMatrix A, B;
    A.Resize(4, 4);
    B.Resize(4, 4);
    A.Zero();
    B.Zero();
    const float a[4] = {1.0f + 0x1p-23f, 1.0f - 0x1p-24f, 3.0f, -3.0f};
    for (int k = 0; k < 4; ++k) {
        A[0][k] = a[k];
        B[k][0] = a[k];
    }
    const double expected =
        (double(a[0]) * a[0] + double(a[1]) * a[1]) + (double(a[2]) * a[2] + double(a[3]) * a[3]);
    EXPECT_EQ(Bits(SMLXMultiply(A, B)[0][0]), Bits(float(expected)));
}

TEST_F(ShapeKernelTest, ElementwiseKernelsOfEveryShape) {
    std::mt19937 rng(7);
    for (const Shape& s : kBlocks) {
        SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols));
        const int n = s.rows * s.cols;
        SMLXMatrix A, B;
        Randomise(A, s.rows, s.cols, rng, false);
        Randomise(B, s.rows, s.cols, rng, false);
        subExpressionsCount = 0;
        SMLXMatrix& sum = SMLXSum(A, B);
        SMLXMatrix& difference = SMLXDifference(A, B);
        EXPECT_TRUE(InRing(sum, s.rows, s.cols));
        EXPECT_EQ(subExpressionsCount, 2);
        EXPECT_EQ(sum.nr, s.rows);
        EXPECT_EQ(difference.nc, s.cols);
        for (int e = 0; e < n; ++e) {
            EXPECT_EQ(Bits(sum.data[e]), Bits(A.data[e] + B.data[e]));
            EXPECT_EQ(Bits(difference.data[e]), Bits(A.data[e] - B.data[e])); // first minus second
        }
        SMLXMatrix C;
        C = A;
        SMLXAddTo(C, B);
        SMLXSubtractFrom(C, A);
        for (int e = 0; e < n; ++e) {
            EXPECT_EQ(Bits(C.data[e]), Bits((A.data[e] + B.data[e]) - A.data[e]));
        }
    }
}

TEST_F(ShapeKernelTest, FillKeepsBitPatternsAndCopyMovesValues) {
    const uint32_t signallingNaN = 0x7fa00001u;
    for (const Shape& s : kBlocks) {
        SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols));
        const int n = s.rows * s.cols;
        std::vector<float> storage(n + 4, 42.0f);
        SMLXMatrix& slot = SMLXShapePools[SMLXShapeBlock(s.rows, s.cols)].slots[0];
        float* const saved = slot.data;
        slot.data = storage.data();
        FillTable[s.rows][s.cols](slot, -0.0f);
        for (int e = 0; e < n; ++e) {
            EXPECT_EQ(Bits(storage[e]), Bits(-0.0f));
        }
        FillTable[s.rows][s.cols](slot, FromBits(signallingNaN));
        EXPECT_EQ(Bits(storage[n - 1]), signallingNaN);
        EXPECT_EQ(storage[n], 42.0f); // nothing written beyond the shape

        std::vector<float> source(n, 1.5f);
        source[n - 1] = -0.0f;
        source[0] = FromBits(signallingNaN);
        SMLXMatrix src;
        float* const srcSaved = src.data;
        src.data = source.data();
        std::fill(storage.begin(), storage.end(), 42.0f);
        CopyTable[s.rows][s.cols](slot, src);
        EXPECT_EQ(Bits(storage[0]), signallingNaN | 0x00400000u); // arrives quiet
        if (n > 1) {
            EXPECT_EQ(Bits(storage[n - 1]), Bits(-0.0f));
        }
        EXPECT_EQ(storage[n], 42.0f);
        src.data = srcSaved;
        slot.data = saved;
    }
}

TEST_F(ShapeKernelTest, ResultsComeFromTheResultShapesRing) {
    SMLXMatrix A, B;
    SetRows(A, 1, 1, {2});
    SetRows(B, 1, 6, {1, 2, 3, 4, 5, 6});
    const int cursor11 = SMLXShapePools[SMLXShapeBlock(1, 1)].cursor;
    const int cursor16 = SMLXShapePools[SMLXShapeBlock(1, 6)].cursor;
    SMLXMatrix& T = SMLXMultiply(A, B);
    EXPECT_TRUE(InRing(T, 1, 6));
    EXPECT_EQ(SMLXShapePools[SMLXShapeBlock(1, 1)].cursor, cursor11);
    EXPECT_EQ(SMLXShapePools[SMLXShapeBlock(1, 6)].cursor, (cursor16 + 1) % 8);
    EXPECT_EQ(Elements(T), (std::vector<float>{2, 4, 6, 8, 10, 12}));

    // The same operands in the stored shape of A.B^T: B as a 6 x 1 column.
    B.Reshape(6, 1);
    EXPECT_EQ(Elements(SMLXMultiply(A, B, SMLXForm::ABt)), (std::vector<float>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(FailureOf([&] { SMLXMultiply(A, B); }), "inner dimensions of A and B agree");
}

} // namespace
