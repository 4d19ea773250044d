#include "sml/SMLXMatrix.h"

#include "numtext/CLocale.h"
#include "sml/SMLXReport.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

void SMLXMatrix::FreeStorage() noexcept {
    if (alignOffset != 0) {
        ::operator delete(reinterpret_cast<char*>(data) - (alignOffset - 1));
        alignOffset = 0;
    }
}

void SMLXMatrix::Resize(int16_t nrow, int16_t ncol) {
    SMLX_REQUIRE(static_cast<std::size_t>(nrow) < std::size(lutSizes), "nrow < sizeof(lutSizes)/sizeof(int)");
    SMLX_REQUIRE(static_cast<std::size_t>(ncol) < std::size(lutSizes), "ncol < sizeof(lutSizes)/sizeof(int)");
    const int16_t size = static_cast<int16_t>(nrow * ncol);
    if (size <= capacity) {
        nr = nrow;
        nc = ncol;
        msize = size;
        return;
    }
    // The new block is taken before the old one is let go: a failed allocation leaves the matrix as it was.
    char* raw = static_cast<char*>(::operator new(static_cast<std::size_t>(size) * sizeof(float) + 16));
    FreeStorage();
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t(15);
    data = reinterpret_cast<float*>(aligned);
    alignOffset = static_cast<int16_t>(aligned - reinterpret_cast<uintptr_t>(raw) + 1);
    capacity = size;
    nr = nrow;
    nc = ncol;
    msize = size;
}

void SMLXMatrix::Reshape(int16_t nrow, int16_t ncol) {
    SMLX_REQUIRE(static_cast<std::size_t>(nrow) < std::size(lutSizes), "nrow < sizeof(lutSizes)/sizeof(int)");
    SMLX_REQUIRE(static_cast<std::size_t>(ncol) < std::size(lutSizes), "ncol < sizeof(lutSizes)/sizeof(int)");
    SMLX_REQUIRE(msize >= nrow * ncol, "msize >= nrow * ncol");
    nr = nrow;
    nc = ncol;
    msize = static_cast<int16_t>(nrow * ncol);
}

float* SMLXMatrix::operator[](int i) {
    SMLX_REQUIRE(i >= 0 && i < nr, "i >= 0 && i < nr");
    return data + i * nc;
}

const float* SMLXMatrix::operator[](int i) const {
    SMLX_REQUIRE(i >= 0 && i < nr, "i >= 0 && i < nr");
    return data + i * nc;
}

SMLXMatrix& SMLXMatrix::Fill(float value) {
    SMLXFill(*this, value);
    return MarkTemporary();
}

SMLXMatrix& SMLXMatrix::operator=(const SMLXMatrix& B) {
    SMLX_CHECK(this != &B, "this != &B");
    ResizeLike(B);
    SMLXCopy(*this, B);
    return MarkTemporary();
}

SMLXMatrix& SMLXMatrix::Clone() const {
    SMLXMatrix& T = SMLXTemporary(nr, nc);
    T = *this;
    return T;
}

void SMLXMatrix::AddInPlace(const SMLXMatrix& B) {
    SMLX_REQUIRE(nr == B.nr && nc == B.nc, "nr == B.nr && nc == B.nc");
    for (int i = 0; i < msize; ++i) {
        data[i] += B.data[i];
    }
}

void SMLXMatrix::SubtractInPlace(const SMLXMatrix& B) {
    SMLX_REQUIRE(nr == B.nr && nc == B.nc, "nr == B.nr && nc == B.nc");
    for (int i = 0; i < msize; ++i) {
        data[i] -= B.data[i];
    }
}

void SMLXMatrix::ReverseSubtractInPlace(const SMLXMatrix& B) {
    SMLX_REQUIRE(nr == B.nr && nc == B.nc, "nr == B.nr && nc == B.nc");
    for (int i = 0; i < msize; ++i) {
        data[i] = B.data[i] - data[i];
    }
}

void SMLXMatrix::ScaleInPlace(float x) {
    for (int i = 0; i < msize; ++i) {
        data[i] *= x;
    }
}

SMLXMatrix& SMLXMatrix::Scaled(float x) const {
    SMLXMatrix& T = SMLXTemporary(nr, nc);
    for (int i = 0; i < msize; ++i) {
        T.data[i] = x * data[i];
    }
    return T;
}

SMLXMatrix& SMLXMatrix::Product(const SMLXMatrix& A, const SMLXMatrix& B, bool transposeA, bool transposeB) {
    SMLX_REQUIRE(this != &A && this != &B, "this != &A && this != &B");
    const int mode = int(transposeA) + 2 * int(transposeB);
    int rows = 0, cols = 0, terms = 0;
    switch (mode) {
    case 0:
        SMLX_REQUIRE(A.nc <= B.nr, "A.nc <= B.nr");
        rows = A.nr, cols = B.nc, terms = A.nc;
        break;
    case 1:
        SMLX_REQUIRE(A.nr <= B.nr, "A.nr <= B.nr");
        rows = A.nc, cols = B.nc, terms = A.nr;
        break;
    case 2:
        SMLX_REQUIRE(A.nc <= B.nc, "A.nc <= B.nc");
        rows = A.nr, cols = B.nr, terms = A.nc;
        break;
    default:
        SMLX_REQUIRE(A.nr <= B.nc, "A.nr <= B.nc");
        rows = A.nc, cols = B.nr, terms = A.nr;
        break;
    }
    Resize(static_cast<int16_t>(rows), static_cast<int16_t>(cols));
    // Element (i, k) of op(A) and (k, j) of op(B) in row-major storage.
    const int aStrideI = transposeA ? 1 : A.nc, aStrideK = transposeA ? A.nc : 1;
    const int bStrideK = transposeB ? 1 : B.nc, bStrideJ = transposeB ? B.nc : 1;
    float* out = data;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < terms; ++k) {
                sum += A.data[i * aStrideI + k * aStrideK] * B.data[k * bStrideK + j * bStrideJ];
            }
            *out++ = sum;
        }
    }
    return MarkTemporary();
}

namespace {

char str[200]; // the print buffer, shared by all matrices

} // namespace

void SMLXMatrix::Print(const char* name) const {
    if (name) {
        std::snprintf(str, sizeof(str), "%s = {\n{", name);
    } else {
        std::snprintf(str, sizeof(str), "\t{\n{");
    }
    SMLXDebugOutput(str);
    numtext::CLocaleScope cLocale;
    for (int i = 0; i < nr; ++i) {
        for (int j = 0; j < nc; ++j) {
            SMLX_CHECK(std::strlen(str) < sizeof(str) - 15, "strlen(str) < sizeof(str) - 15");
            const char* separator = j + 1 < nc ? ", " : (i + 1 < nr ? "},\n{" : "}}\n");
            std::snprintf(str, sizeof(str), "%13.9f%s", static_cast<double>((*this)[i][j]), separator);
            SMLXDebugOutput(str);
        }
    }
}

void SMLXCheckValues(const SMLXMatrix& A) {
    for (int i = 0; i < A.nr; ++i) {
        for (int j = 0; j < A.nc; ++j) {
            SMLX_CHECK(A[i][j] > -1000000000000.0f, "A[i][j] > -1000000000000");
        }
    }
}

void GenericCopy(SMLXMatrix& A, const SMLXMatrix& B) {
    if (A.msize > 0) {
        std::memcpy(A.data, B.data, static_cast<std::size_t>(A.msize) * sizeof(float));
    }
}

void GenericFill(SMLXMatrix& A, float value) {
    for (int i = 0; i < A.msize; ++i) {
        A.data[i] = value;
    }
}

void GenericAddTo(SMLXMatrix& A, const SMLXMatrix& B) {
    A.AddInPlace(B);
}

void GenericSubtractFrom(SMLXMatrix& A, const SMLXMatrix& B) {
    A.SubtractInPlace(B);
}

SMLXMatrix& GenericSum(const SMLXMatrix& A, const SMLXMatrix& B) {
    SMLXMatrix& T = SMLXMatrix::GetPoolTemporary(A.nr, A.nc);
    GenericCopy(T, A);
    GenericAddTo(T, B);
    return T;
}

SMLXMatrix& GenericDifference(const SMLXMatrix& A, const SMLXMatrix& B) {
    SMLXMatrix& T = SMLXMatrix::GetPoolTemporary(A.nr, A.nc);
    GenericCopy(T, A);
    GenericSubtractFrom(T, B);
    return T;
}

SMLXMatrix& GenericProductAB(const SMLXMatrix& A, const SMLXMatrix& B) {
    return SMLXTemporary(A.nr, B.nc).Product(A, B, false, false);
}

SMLXMatrix& GenericProductABt(const SMLXMatrix& A, const SMLXMatrix& B) {
    return SMLXTemporary(A.nr, B.nr).Product(A, B, false, true);
}

SMLXMatrix& GenericProductAtB(const SMLXMatrix& A, const SMLXMatrix& B) {
    return SMLXTemporary(A.nc, B.nc).Product(A, B, true, false);
}

SMLXMatrix& GenericProductAtBt(const SMLXMatrix& A, const SMLXMatrix& B) {
    return SMLXTemporary(A.nc, B.nr).Product(A, B, true, true);
}
