#include "sml/SMLXExtra.h"

#include "sml/SMLXReport.h"
#include "sml/SMLXShapeBlock.h"

#include <cstring>

namespace {

bool BlockFits(const SMLXMatrix& tgt, const SMLXMatrix& src, int r0, int c0, int r, int c, int r1, int c1) {
    return ((r1 + r) <= tgt.nrows()) && ((c1 + c) <= tgt.ncols()) && ((r0 + r) <= src.nrows()) &&
           ((c0 + c) <= src.ncols());
}

// A column result: the next 6 x 1 slot, shaped here, cleared.
SMLXMatrix& SixColumn() {
    SMLXMatrix& T = SMLXShape<6, 1>::Temporary(6, 1);
    T.Reshape(6, 1);
    for (int i = 0; i < 6; ++i) {
        T.data[i] = 0.0f;
    }
    return T;
}

// A wider result: 6 x n, zero, with A's rows placed from row 'first'.
SMLXMatrix& SixRows(const SMLXMatrix& A, int first) {
    SMLXMatrix& T = SMLXTemporary(6, A.nc);
    T.Zero();
    for (int i = 0; i < A.nr; ++i) {
        std::memcpy(T[first + i], A[i], static_cast<std::size_t>(A.nc) * sizeof(float));
    }
    return T;
}

void MoveRowToTop(SMLXMatrix& A, int row) {
    std::memmove(A[0], A[row], static_cast<std::size_t>(A.nc) * sizeof(float));
    A.SetRows(1);
}

} // namespace

void SMLXAddBlock(SMLXMatrix& tgt, const SMLXMatrix& GM, int r0, int c0, int r, int c, int r1, int c1) {
    SMLX_REQUIRE(
        BlockFits(tgt, GM, r0, c0, r, c, r1, c1),
        "((r1+r)<=tgt.nrows()) && ((c1+c)<=tgt.ncols()) && ((r0+r)<=GM.nrows()) && ((c0+c)<=GM.ncols())");
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            tgt[r1 + i][c1 + j] += GM[r0 + i][c0 + j];
        }
    }
}

void SMLXSubtractBlock(SMLXMatrix& tgt, const SMLXMatrix& GM, int r0, int c0, int r, int c, int r1, int c1) {
    SMLX_REQUIRE(
        BlockFits(tgt, GM, r0, c0, r, c, r1, c1),
        "((r1+r)<=tgt.nrows()) && ((c1+c)<=tgt.ncols()) && ((r0+r)<=GM.nrows()) && ((c0+c)<=GM.ncols())");
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            tgt[r1 + i][c1 + j] -= GM[r0 + i][c0 + j];
        }
    }
}

void SMLXCopyBlock(SMLXMatrix& tgt, const SMLXMatrix& T, int r0, int c0, int r, int c, int r1, int c1) {
    SMLX_REQUIRE(BlockFits(tgt, T, r0, c0, r, c, r1, c1),
                 "((r1+r) <= tgt.nrows()) && ((c1+c) <= tgt.ncols()) && ((r0+r) <= T.nrows()) && ((c0+c) <= "
                 "T.ncols())");
    for (int i = 0; i < r; ++i) {
        if (c > 0) {
            std::memcpy(tgt[r1 + i] + c1, T[r0 + i] + c0, static_cast<std::size_t>(c) * sizeof(float));
        }
    }
}

void SMLXAddColumn(SMLXMatrix& tgt, const SMLXMatrix& B, int startRow, int n) {
    SMLX_REQUIRE(tgt.ncols() == 1, "tgt.ncols() == 1");
    for (int i = 0; startRow + i < tgt.nr && i < n; ++i) {
        tgt[startRow + i][0] += B[i][0];
    }
}

void SMLXSubtractColumn(SMLXMatrix& tgt, const SMLXMatrix& B, int startRow, int n) {
    SMLX_REQUIRE(tgt.ncols() == 1, "tgt.ncols() == 1");
    for (int i = 0; startRow + i < tgt.nr && i < n; ++i) {
        tgt[startRow + i][0] -= B[i][0];
    }
}

void SMLXCopyFromArray3(SMLXMatrix& tgt, const float* source, int sourceRow, int sourceCol, int rows,
                        int cols, int targetRow, int targetCol) {
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            tgt[targetRow + i][targetCol + j] = source[(sourceRow + i) * 3 + sourceCol + j];
        }
    }
}

SMLXMatrix& SMLXExpandSlot2(const SMLXMatrix& A) {
    if (A.nc == 1) {
        SMLXMatrix& T = SixColumn();
        T.data[2] = A.data[0];
        return T;
    }
    SMLX_REQUIRE(A.nrows() == 1, "A.nrows() == 1");
    return SixRows(A, 2);
}

SMLXMatrix& SMLXExpandTop3(const SMLXMatrix& A) {
    if (A.nc == 1) {
        SMLXMatrix& T = SixColumn();
        T.data[0] = A.data[0];
        T.data[1] = A.data[1];
        T.data[2] = A.data[2];
        return T;
    }
    SMLX_REQUIRE(A.nrows() == 3, "A.nrows() == 3");
    return SixRows(A, 0);
}

SMLXMatrix& SMLXExpandAll6(const SMLXMatrix& A) {
    if (A.nc == 1) {
        SMLXMatrix& T = SixColumn();
        std::memcpy(T.data, A.data, 6 * sizeof(float));
        return T;
    }
    SMLX_REQUIRE(A.nrows() == 6, "A.nrows() == 6");
    return A.Clone();
}

SMLXMatrix& SMLXExpandSlot5(const SMLXMatrix& A) {
    if (A.nc == 1) {
        SMLXMatrix& T = SixColumn();
        T.data[5] = A.data[0];
        return T;
    }
    SMLX_REQUIRE(A.nrows() == 1, "A.nrows() == 1");
    return SixRows(A, 5);
}

SMLXMatrix& SMLXReduceSlot2(SMLXMatrix& A) {
    MoveRowToTop(A, 2);
    return A;
}

SMLXMatrix& SMLXReduceTop3(SMLXMatrix& A) {
    A.SetRows(3);
    return A;
}

SMLXMatrix& SMLXReduceAll6(SMLXMatrix& A) {
    return A;
}

SMLXMatrix& SMLXReduceSlot5(SMLXMatrix& A) {
    MoveRowToTop(A, 5);
    return A;
}
