// Inverses, LU decomposition and solve, singular value decomposition, its solve and the pseudo-inverse.
#include "sml/SMLXDecompose.h"
#include "sml/SMLXInverse.h"
#include "smlx_test_support.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using NumericTest = SMLXTest;

// A well-conditioned n x n matrix: diagonally dominant with mixed signs.
void WellConditioned(SMLXMatrix& M, int n, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    M.Resize(static_cast<int16_t>(n), static_cast<int16_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            M[i][j] = u(rng) + (i == j ? float(n) : 0.0f);
        }
    }
}

double MaxDeviationFromIdentity(const SMLXMatrix& A, const SMLXMatrix& Ainv) {
    double worst = 0.0;
    const int n = A.nr;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) {
                s += double(A[i][k]) * Ainv[k][j];
            }
            worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
        }
    }
    return worst;
}

TEST_F(NumericTest, InverseOfEverySizeReconstructsTheIdentity) {
    std::mt19937 rng(3);
    for (int n : {1, 2, 3, 4, 5, 6, 7, 12}) {
        SCOPED_TRACE(n);
        SMLXMatrix A, Ainv;
        WellConditioned(A, n, rng);
        Ainv = A;
        ASSERT_TRUE(Ainv.Invert());
        EXPECT_LT(MaxDeviationFromIdentity(A, Ainv), 1e-5);
    }
}

TEST_F(NumericTest, UnrolledInversesFollowTheGeneralSweepExactly) {
    std::mt19937 rng(4);
    const SMLXInverseFn unrolled[] = {nullptr,      nullptr,      nullptr,     &SMLXInvert3,
                                      &SMLXInvert4, &SMLXInvert5, &SMLXInvert6};
    for (int n = 3; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(InverseTable[n], unrolled[n]);
        SMLXMatrix A, B;
        WellConditioned(A, n, rng);
        B = A;
        ASSERT_TRUE(SMLXInvertGeneral(A));
        ASSERT_TRUE(unrolled[n](B));
        for (int e = 0; e < n * n; ++e) {
            EXPECT_EQ(Bits(A.data[e]), Bits(B.data[e])) << e;
        }
    }
    EXPECT_EQ(InverseTable[0], &SMLXInvertGeneral);
    EXPECT_EQ(InverseTable[2], &SMLXInvertGeneral);
}

TEST_F(NumericTest, InverseExamples) {
    SMLXMatrix M;
    SetRows(M, 2, 2, {2, 0, 0, 4});
    EXPECT_TRUE(M.Invert());
    EXPECT_EQ(Elements(M), (std::vector<float>{0.5f, 0, 0, 0.25f}));

    SetRows(M, 2, 2, {0, 1, 1, 0}); // invertible, but the sweep takes no other pivot
    EXPECT_FALSE(M.Invert());

    SetRows(M, 3, 3, {0, 1, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_TRUE(M.Invert()); // the closed form does not look at its pivots
    EXPECT_FALSE(std::isfinite(M[0][0]));

    SetRows(M, 1, 1, {4});
    EXPECT_TRUE(M.Invert());
    EXPECT_EQ(M[0][0], 0.25f);

    SetRows(M, 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(FailureOf([&] { M.Invert(); }), "nr == nc");
}

TEST_F(NumericTest, LUExamplesAndSolve) {
    SMLXMatrix A, idxm, bx;
    double det = 0.0;
    SetRows(A, 2, 2, {0, 1, 1, 0});
    EXPECT_TRUE(A.LUDecompose(idxm, det));
    EXPECT_EQ(det, -1.0);
    EXPECT_EQ(SMLXPivotRow(idxm, 0), 1);
    EXPECT_EQ(SMLXPivotRow(idxm, 1), 0);

    SetRows(A, 2, 2, {1, 2, 2, 4});
    EXPECT_FALSE(A.LUDecompose(idxm, det));
    EXPECT_EQ(det, 0.0);

    SetRows(A, 2, 2, {2, 1, 1, 3});
    ASSERT_TRUE(A.LUDecompose(idxm, det));
    EXPECT_DOUBLE_EQ(det, 5.0);
    SetRows(bx, 2, 1, {3, 5});
    A.LUSolve(idxm, bx);
    EXPECT_FLOAT_EQ(bx[0][0], 0.8f);
    EXPECT_FLOAT_EQ(bx[1][0], 1.4f);

    SMLXMatrix Z;
    SetRows(Z, 2, 2, {0, 0, 0, 1});
    EXPECT_FALSE(Z.LUDecompose(idxm, det));
    EXPECT_EQ(det, 1.0); // product of the part done

    SMLXMatrix empty; // 0 x 0: nothing to decompose, the empty product
    det = 0.0;
    EXPECT_TRUE(empty.LUDecompose(idxm, det));
    EXPECT_EQ(det, 1.0);

    SMLXMatrix wide;
    SetRows(wide, 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(FailureOf([&] { wide.LUDecompose(idxm, det); }), "nrows() == ncols()");
    SetRows(bx, 3, 1, {1, 2, 3});
    SetRows(A, 2, 2, {2, 1, 1, 3});
    A.LUDecompose(idxm, det);
    EXPECT_EQ(FailureOf([&] { A.LUSolve(idxm, bx); }), "bx.nrows() == nrows() && bx.ncols() == 1");
    SMLXMatrix otherIndex;
    otherIndex.Resize(2, 3);
    SetRows(bx, 2, 1, {1, 2});
    EXPECT_EQ(FailureOf([&] { A.LUSolve(otherIndex, bx); }), "idxm.ncols() == ncols() && idxm.nrows() == 2");
}

TEST_F(NumericTest, LUSolvesPivotedSystemsAndGivesTheDeterminant) {
    std::mt19937 rng(5);
    for (int n : {3, 6, 9}) {
        SCOPED_TRACE(n);
        SMLXMatrix A, LU, idxm, bx;
        WellConditioned(A, n, rng);
        // Move the large diagonal off the diagonal so that the pivot search must exchange rows.
        for (int j = 0; j < n; ++j) {
            std::swap(A[0][j], A[n - 1][j]);
        }
        LU = A;
        double det = 0.0;
        ASSERT_TRUE(LU.LUDecompose(idxm, det));
        bx.Resize(static_cast<int16_t>(n), 1);
        std::vector<float> x(n);
        for (int i = 0; i < n; ++i) {
            x[i] = float(i + 1);
        }
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j) {
                s += double(A[i][j]) * x[j];
            }
            bx[i][0] = float(s);
        }
        LU.LUSolve(idxm, bx);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(bx[i][0], x[i], 1e-4);
        }
        // The determinant against a Gauss elimination with partial pivoting in double.
        std::vector<double> m(A.data, A.data + n * n);
        double ref = 1.0;
        for (int c = 0; c < n; ++c) {
            int p = c;
            for (int r = c + 1; r < n; ++r) {
                if (std::fabs(m[r * n + c]) > std::fabs(m[p * n + c])) {
                    p = r;
                }
            }
            if (p != c) {
                for (int j = 0; j < n; ++j) {
                    std::swap(m[p * n + j], m[c * n + j]);
                }
                ref = -ref;
            }
            ref *= m[c * n + c];
            for (int r = c + 1; r < n; ++r) {
                const double f = m[r * n + c] / m[c * n + c];
                for (int j = c; j < n; ++j) {
                    m[r * n + j] -= f * m[c * n + j];
                }
            }
        }
        EXPECT_NEAR(det / ref, 1.0, 1e-5);
    }
}

// U . diag(w) . V^T in double.
double ReconstructionError(const SMLXMatrix& A, const SMLXMatrix& U, const SMLXMatrix& W,
                           const SMLXMatrix& V) {
    double worst = 0.0;
    for (int i = 0; i < A.nr; ++i) {
        for (int j = 0; j < A.nc; ++j) {
            double s = 0.0;
            for (int k = 0; k < A.nc; ++k) {
                s += double(U[i][k]) * W[k][k] * V[j][k];
            }
            worst = std::max(worst, std::fabs(s - A[i][j]));
        }
    }
    return worst;
}

double OrthonormalityError(const SMLXMatrix& Q) {
    double worst = 0.0;
    for (int a = 0; a < Q.nc; ++a) {
        for (int b = 0; b < Q.nc; ++b) {
            double s = 0.0;
            for (int r = 0; r < Q.nr; ++r) {
                s += double(Q[r][a]) * Q[r][b];
            }
            worst = std::max(worst, std::fabs(s - (a == b ? 1.0 : 0.0)));
        }
    }
    return worst;
}

TEST_F(NumericTest, SVDReconstructsWithOrthonormalFactors) {
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    const int shapes[][2] = {{3, 3}, {5, 3}, {6, 6}, {8, 5}, {12, 7}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape[0]) + "x" + std::to_string(shape[1]));
        SMLXMatrix A, U, W, V, work;
        A.Resize(static_cast<int16_t>(shape[0]), static_cast<int16_t>(shape[1]));
        for (int e = 0; e < A.msize; ++e) {
            A.data[e] = u(rng);
        }
        U = A;
        ASSERT_TRUE(U.SVD(W, V, work));
        EXPECT_LT(ReconstructionError(A, U, W, V), 2e-5);
        EXPECT_LT(OrthonormalityError(U), 2e-5);
        EXPECT_LT(OrthonormalityError(V), 2e-5);
        for (int i = 0; i < W.nr; ++i) {
            EXPECT_GE(W[i][i], 0.0f);
            for (int j = 0; j < W.nc; ++j) {
                if (i != j) {
                    EXPECT_EQ(W[i][j], 0.0f);
                }
            }
        }
    }
}

TEST_F(NumericTest, SVDExamples) {
    SMLXMatrix A, W, V, work;
    SetRows(A, 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(A.SVD(W, V, work));
    EXPECT_EQ(work.nc, 3);
    EXPECT_EQ(Elements(A), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    SetRows(A, 3, 2, {3, 0, 0, 4, 0, 0});
    ASSERT_TRUE(A.SVD(W, V, work));
    EXPECT_NEAR(W[0][0], 3.0f, 1e-6); // not sorted
    EXPECT_NEAR(W[1][1], 4.0f, 1e-6);
    // Both came out negative and were made positive by negating V's columns.
    EXPECT_NEAR(V[0][0], -1.0f, 1e-6);
    EXPECT_NEAR(V[1][1], -1.0f, 1e-6);

    // A not-a-number neither loops for ever nor reads outside the factors.
    SetRows(A, 3, 3, {1, 2, 3, 4, std::numeric_limits<float>::quiet_NaN(), 6, 7, 8, 10});
    EXPECT_FALSE(A.SVD(W, V, work));
}

TEST_F(NumericTest, SVDSolveSkipsExactlyZeroSingularValues) {
    SMLXMatrix A, U, W, V, work, b, x;
    SetRows(A, 3, 2, {1, 0, 0, 2, 0, 0});
    U = A;
    ASSERT_TRUE(U.SVD(W, V, work));
    SetRows(b, 3, 1, {3, 4, 5});
    x.SVDSolve(U, W, V, b, work);
    EXPECT_EQ(x.nr, 2);
    EXPECT_NEAR(x[0][0], 3.0f, 1e-6);
    EXPECT_NEAR(x[1][0], 2.0f, 1e-6);

    // Hand-made factors: identity U and V, singular values 0 and 1e-30.
    SMLXMatrix I;
    SetRows(I, 2, 2, {1, 0, 0, 1});
    SetRows(W, 2, 2, {0, 0, 0, 1e-30f});
    SetRows(b, 2, 1, {1, 1e-30f});
    x.SVDSolve(I, W, I, b, work);
    EXPECT_EQ(x[0][0], 0.0f);
    EXPECT_FLOAT_EQ(x[1][0], 1.0f);

    SetRows(b, 3, 1, {1, 2, 3});
    EXPECT_EQ(FailureOf([&] { x.SVDSolve(I, W, I, b, work); }),
              "ncol == W.nrows() && ncol == W.ncols() && ncol == V.nrows() && ncol == V.ncols() && nrow == "
              "b.nrows()");
}

TEST_F(NumericTest, PseudoInverseOfFullAndDeficientRank) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    SMLXMatrix A, U, W, V, work, P;
    A.Resize(5, 3);
    for (int e = 0; e < 15; ++e) {
        A.data[e] = u(rng);
    }
    U = A;
    ASSERT_TRUE(U.SVD(W, V, work));
    P.PseudoInverse(U, W, V);
    EXPECT_EQ(P.nr, 3);
    EXPECT_EQ(P.nc, 5);
    // P . A is the 3 x 3 identity for full column rank.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 5; ++k) {
                s += double(P[i][k]) * A[k][j];
            }
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5);
        }
    }

    // Threshold 2^-23, whatever the largest singular value is.
    SMLXMatrix I2;
    SetRows(I2, 2, 2, {1, 0, 0, 1});
    SetRows(V, 2, 2, {1, 0, 0, 1});
    SetRows(W, 2, 2, {1e-8f, 0, 0, 1e-6f});
    P.PseudoInverse(I2, W, V);
    EXPECT_EQ(P[0][0], 0.0f);
    EXPECT_FLOAT_EQ(P[1][1], 1e6f);
    EXPECT_EQ(FailureOf([&] { P.PseudoInverse(A, W, V); }),
              "U.ncols() == W.ncols() && W.nrows() == W.ncols() && W.ncols() == V.nrows() && W.ncols() == "
              "V.ncols()");
}

TEST_F(NumericTest, HypotAndNotImplemented) {
    EXPECT_DOUBLE_EQ(SMLXHypot(3.0, -4.0), 5.0);
    EXPECT_DOUBLE_EQ(SMLXHypot(0.0, 0.0), 0.0);
    EXPECT_NEAR(SMLXHypot(1e30, 1e30), 1.41421356e30, 1e24);
    SMLXMatrix A;
    EXPECT_EQ(FailureOf([&] { A.NotImplemented(A, A, A); }), "0");
}

} // namespace
