// General-size float matrices of up to 99 x 99 elements with pooled expression temporaries.
#pragma once

#include <cstddef>
#include <cstdint>

// Dimension -> shape index minus one; only 1, 3, 4, 5 and 6 have kernels of their own.
inline constexpr int lutSizes[100] = {
    -1, 0,  -1, 2,  3,  4,  5,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};

// Shape index of a dimension: 0 for the generic routines, else the dimension itself.
inline int SMLXShapeIndex(int dimension) {
    return lutSizes[dimension] + 1;
}

// Shape-pool temporaries taken since the last assignment or in-place kernel.
extern int subExpressionsCount;

class SMLXMatrix {
public:
    static constexpr int poolSize = 8;

    float* data;
    int16_t msize;
    int16_t capacity;
    int16_t temporary;
    int16_t alignOffset;
    int16_t nr;
    int16_t nc;

    SMLXMatrix() noexcept { ClearFields(); }
    ~SMLXMatrix() { FreeStorage(); }
    SMLXMatrix(const SMLXMatrix&) = delete;

    void ClearFields() noexcept {
        data = nullptr;
        msize = capacity = temporary = alignOffset = nr = nc = 0;
    }
    void FreeStorage() noexcept;
    void Resize(int16_t nrow, int16_t ncol);
    void ResizeLike(const SMLXMatrix& B) { Resize(B.nr, B.nc); }
    void Reshape(int16_t nrow, int16_t ncol);
    void SetRows(int16_t n) { nr = n; }
    SMLXMatrix& MarkTemporary() {
        temporary = 1;
        return *this;
    }

    int16_t nrows() const { return nr; }
    int16_t ncols() const { return nc; }
    float* Data() { return data; }
    const float* Data() const { return data; }
    float* operator[](int i);
    const float* operator[](int i) const;

    SMLXMatrix& Fill(float value);
    SMLXMatrix& Zero() { return Fill(0.0f); }
    SMLXMatrix& operator=(const SMLXMatrix& B);
    SMLXMatrix& Clone() const;

    static SMLXMatrix& GetPoolTemporary(int16_t rows, int16_t cols);
    void AttachArena(int16_t rows, int16_t cols);

    void AddInPlace(const SMLXMatrix& B);
    void SubtractInPlace(const SMLXMatrix& B);
    void ReverseSubtractInPlace(const SMLXMatrix& B);
    void ScaleInPlace(float x);
    SMLXMatrix& Scaled(float x) const;
    SMLXMatrix& Product(const SMLXMatrix& A, const SMLXMatrix& B, bool transposeA, bool transposeB);
    void Print(const char* name) const;

    bool Invert();
    bool LUDecompose(SMLXMatrix& idxm, double& determinant);
    void LUSolve(SMLXMatrix& idxm, SMLXMatrix& bx) const;
    bool SVD(SMLXMatrix& W, SMLXMatrix& V, SMLXMatrix& work);
    void SVDSolve(const SMLXMatrix& U, const SMLXMatrix& W, const SMLXMatrix& V, const SMLXMatrix& b,
                  SMLXMatrix& work);
    void PseudoInverse(const SMLXMatrix& U, const SMLXMatrix& W, SMLXMatrix& V);
    void NotImplemented(const SMLXMatrix& A, const SMLXMatrix& B, const SMLXMatrix& C);

private:
    void Bidiagonalize(SMLXMatrix& W, SMLXMatrix& work, double& norm);
    void AccumulateTransforms(SMLXMatrix& V, const SMLXMatrix& work);
    void AccumulateLeftTransforms(const SMLXMatrix& W);
    bool Diagonalize(SMLXMatrix& W, SMLXMatrix& V, SMLXMatrix& work, double norm);
};

// Dispatchers by shape.
void SMLXFill(SMLXMatrix& A, float value);
void SMLXCopy(SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& SMLXTemporary(int16_t rows, int16_t cols);

// Generic routines: the dispatch-table entries of every shape without kernels of its own.
void GenericCopy(SMLXMatrix& A, const SMLXMatrix& B);
void GenericFill(SMLXMatrix& A, float value);
void GenericAddTo(SMLXMatrix& A, const SMLXMatrix& B);
void GenericSubtractFrom(SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& GenericSum(const SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& GenericDifference(const SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& GenericProductAB(const SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& GenericProductABt(const SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& GenericProductAtB(const SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& GenericProductAtBt(const SMLXMatrix& A, const SMLXMatrix& B);

// Reports every element that is not above -1e12 (a not-a-number included).
void SMLXCheckValues(const SMLXMatrix& A);
