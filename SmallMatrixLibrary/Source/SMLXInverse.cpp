#include "sml/SMLXInverse.h"

#include "sml/SMLMath.h"
#include "sml/SMLXReport.h"

#include <utility>

SMLXInverseFn InverseTable[7];

namespace {

// One pivot step on element a[i][j] away from row and column k, with p the old pivot:
// the new column and row values give a[i][j] - a[i][k] * a[k][j] / p.
inline float Eliminate(float p, float aik, float akj, float aij) {
    return p * aik * akj + aij;
}

template <int N>
struct Unrolled {
    template <int k, int i>
    static void Column(float* a, float q) {
        if constexpr (i != k) {
            a[i * N + k] = -q * a[i * N + k];
        }
    }
    template <int k, int j>
    static void Row(float* a, float q) {
        if constexpr (j != k) {
            a[k * N + j] = q * a[k * N + j];
        }
    }
    template <int k, int e>
    static void Rest(float* a, float p) {
        constexpr int i = e / N, j = e % N;
        if constexpr (i != k && j != k) {
            a[i * N + j] = Eliminate(p, a[i * N + k], a[k * N + j], a[i * N + j]);
        }
    }
    template <int k>
    static void Pivot(float* a) {
        const float p = a[k * N + k];
        const float q = 1.0f / p;
        a[k * N + k] = q;
        [&]<std::size_t... i>(std::index_sequence<i...>) {
            (Column<k, int(i)>(a, q), ...);
            (Row<k, int(i)>(a, q), ...);
        }
        (std::make_index_sequence<N>{});
        [&]<std::size_t... e>(std::index_sequence<e...>) {
            (Rest<k, int(e)>(a, p), ...);
        }
        (std::make_index_sequence<N * N>{});
    }
    static bool Invert(SMLXMatrix& A) {
        float* a = A.data;
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            (Pivot<int(k)>(a), ...);
        }
        (std::make_index_sequence<N>{});
        return true;
    }
};

} // namespace

bool SMLXInvertGeneral(SMLXMatrix& A) {
    SMLX_REQUIRE(A.nr == A.nc, "nr == nc");
    const int n = A.nr;
    float* a = A.data;
    for (int k = 0; k < n; ++k) {
        if (SMLAbs(a[k * n + k]) < 1e-15f) {
            return false;
        }
        const float p = a[k * n + k];
        const float q = 1.0f / p;
        a[k * n + k] = q;
        for (int i = 0; i < n; ++i) {
            if (i != k) {
                a[i * n + k] = -q * a[i * n + k];
            }
        }
        for (int j = 0; j < n; ++j) {
            if (j != k) {
                a[k * n + j] = q * a[k * n + j];
            }
        }
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                if (i != k && j != k) {
                    a[i * n + j] = Eliminate(p, a[i * n + k], a[k * n + j], a[i * n + j]);
                }
            }
        }
    }
    return true;
}

bool SMLXInvert1(SMLXMatrix& A) {
    A.data[0] = 1.0f / A.data[0];
    return true;
}

bool SMLXInvert3(SMLXMatrix& A) {
    return Unrolled<3>::Invert(A);
}

bool SMLXInvert4(SMLXMatrix& A) {
    return Unrolled<4>::Invert(A);
}

bool SMLXInvert5(SMLXMatrix& A) {
    return Unrolled<5>::Invert(A);
}

bool SMLXInvert6(SMLXMatrix& A) {
    return Unrolled<6>::Invert(A);
}

void SMLXInitInverseTable() {
    InverseTable[0] = &SMLXInvertGeneral;
    InverseTable[1] = &SMLXInvert1;
    InverseTable[2] = &SMLXInvertGeneral;
    InverseTable[3] = &SMLXInvert3;
    InverseTable[4] = &SMLXInvert4;
    InverseTable[5] = &SMLXInvert5;
    InverseTable[6] = &SMLXInvert6;
}

bool SMLXMatrix::Invert() {
    SMLX_REQUIRE(nr == nc, "nr == nc");
    return InverseTable[SMLXShapeIndex(nr)](*this);
}
