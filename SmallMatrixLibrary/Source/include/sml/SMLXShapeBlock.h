// Operation blocks of the nineteen shapes with kernels of their own.
// Every kernel is expanded at compile time into straight-line code: one statement per element (and per
// term), constant element positions, no loops and no tests. A kernel's only call is the ring getter.
#pragma once

#include "sml/SMLXPools.h"
#include "sml/SMLXReport.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

// The four product forms, in the order of a block's product kernels.
enum class SMLXForm { AB = 0, ABt = 1, AtB = 2, AtBt = 3 };

namespace smlx_detail {

// A float moved as a value: a signalling not-a-number arrives as a quiet one, everything else unchanged.
inline float MoveAsValue(float x) {
    uint32_t u = std::bit_cast<uint32_t>(x);
    u |= uint32_t((u & 0x7fffffffu) > 0x7f800000u) << 22;
    return std::bit_cast<float>(u);
}

// Sum of the m exact double terms in the grouping fixed for m.
template <int m>
inline double GroupedSum(const double (&t)[m]) {
    static_assert(m == 1 || m == 3 || m == 4 || m == 5 || m == 6, "no kernel has this many terms");
    if constexpr (m == 1) {
        return t[0];
    } else if constexpr (m == 3) {
        return (t[0] + t[1]) + t[2];
    } else if constexpr (m == 4) {
        return (t[0] + t[1]) + (t[2] + t[3]);
    } else if constexpr (m == 5) {
        return (((t[0] + t[1]) + t[2]) + t[3]) + t[4];
    } else {
        return (t[0] + t[1]) + ((t[2] + t[3]) + (t[4] + t[5]));
    }
}

} // namespace smlx_detail

template <int R, int C>
struct SMLXShape {
    static constexpr int n = R * C;
    static constexpr int block = SMLXShapeBlock(R, C);
    static_assert(block >= 0, "not one of the nineteen shapes");

    // The next slot of this shape's ring; counts one more shape-pool temporary.
    static SMLXMatrix& Temporary(int16_t, int16_t) {
        SMLXShapePool& pool = SMLXShapePools[block];
        if (pool.cursor == SMLXMatrix::poolSize - 1) {
            pool.cursor = 0;
        } else {
            ++pool.cursor;
        }
        SMLX_CHECK(++subExpressionsCount <= SMLXMatrix::poolSize,
                   "++subExpressionsCount <= SMLXMatrix::poolSize");
        return pool.slots[pool.cursor];
    }

    static SMLXMatrix& Sum(const SMLXMatrix& A, const SMLXMatrix& B) {
        SMLXMatrix& T = Temporary(R, C);
        float* t = T.data;
        const float* a = A.data;
        const float* b = B.data;
        [&]<std::size_t... e>(std::index_sequence<e...>) {
            ((t[e] = float(double(a[e]) + double(b[e]))), ...);
        }
        (std::make_index_sequence<n>{});
        return T;
    }

    static SMLXMatrix& Difference(const SMLXMatrix& A, const SMLXMatrix& B) {
        SMLXMatrix& T = Temporary(R, C);
        float* t = T.data;
        const float* a = A.data;
        const float* b = B.data;
        [&]<std::size_t... e>(std::index_sequence<e...>) {
            ((t[e] = float(double(a[e]) - double(b[e]))), ...);
        }
        (std::make_index_sequence<n>{});
        return T;
    }

    static void AddTo(SMLXMatrix& A, const SMLXMatrix& B) {
        float* a = A.data;
        const float* b = B.data;
        [&]<std::size_t... e>(std::index_sequence<e...>) {
            ((a[e] = float(double(a[e]) + double(b[e]))), ...);
        }
        (std::make_index_sequence<n>{});
        subExpressionsCount = 0;
    }

    static void SubtractFrom(SMLXMatrix& A, const SMLXMatrix& B) {
        float* a = A.data;
        const float* b = B.data;
        [&]<std::size_t... e>(std::index_sequence<e...>) {
            ((a[e] = float(double(a[e]) - double(b[e]))), ...);
        }
        (std::make_index_sequence<n>{});
        subExpressionsCount = 0;
    }

    static void Copy(SMLXMatrix& A, const SMLXMatrix& B) {
        float* a = A.data;
        const float* b = B.data;
        [&]<std::size_t... e>(std::index_sequence<e...>) {
            ((a[e] = smlx_detail::MoveAsValue(b[e])), ...);
        }
        (std::make_index_sequence<n>{});
    }

    static void Fill(SMLXMatrix& A, float value) {
        const uint32_t pattern = std::bit_cast<uint32_t>(value);
        float* a = A.data;
        [&]<std::size_t... e>(std::index_sequence<e...>) {
            ((std::memcpy(a + e, &pattern, sizeof pattern)), ...);
        }
        (std::make_index_sequence<n>{});
    }

    // Product of A (R x C) with B as its form stores it; p is the free dimension of B.
    template <int p, SMLXForm form>
    static SMLXMatrix& Product(const SMLXMatrix& A, const SMLXMatrix& B) {
        constexpr bool transA = form == SMLXForm::AtB || form == SMLXForm::AtBt;
        constexpr bool transB = form == SMLXForm::ABt || form == SMLXForm::AtBt;
        constexpr int rows = transA ? C : R; // result rows
        constexpr int m = transA ? R : C;    // terms per element
        using Result = SMLXShape<rows, p>;
        SMLXMatrix& T = Result::Temporary(rows, p);
        float* t = T.data;
        const float* a = A.data;
        const float* b = B.data;
        [&]<std::size_t... e>(std::index_sequence<e...>) {
            ((t[e] = Element<p, transA, transB, m, int(e) / p, int(e) % p>(a, b)), ...);
        }
        (std::make_index_sequence<rows * p>{});
        return T;
    }

private:
    // Element (i, j) of op(A) x op(B): m exact products summed in double, rounded to float once.
    template <int p, bool transA, bool transB, int m, int i, int j>
    static float Element(const float* a, const float* b) {
        return [&]<std::size_t... k>(std::index_sequence<k...>) {
            const double terms[m] = {double(a[transA ? int(k) * C + i : i * C + int(k)]) *
                                     double(b[transB ? j * m + int(k) : int(k) * p + j])...};
            return float(smlx_detail::GroupedSum<m>(terms));
        }
        (std::make_index_sequence<m>{});
    }
};
