// In-place inverses of square matrices, chosen by size through InverseTable.
#pragma once

#include "sml/SMLXMatrix.h"

using SMLXInverseFn = bool (*)(SMLXMatrix& A);

// Indexed by the shape index of the size; filled at start-up.
extern SMLXInverseFn InverseTable[7];
void SMLXInitInverseTable();

// Gauss-Jordan sweep with the pivots on the diagonal; false when a pivot is below 1e-15 in magnitude
// (the matrix is then partly overwritten).
bool SMLXInvertGeneral(SMLXMatrix& A);
// The same sweep unrolled for one size, without the pivot test: always true.
bool SMLXInvert1(SMLXMatrix& A);
bool SMLXInvert3(SMLXMatrix& A);
bool SMLXInvert4(SMLXMatrix& A);
bool SMLXInvert5(SMLXMatrix& A);
bool SMLXInvert6(SMLXMatrix& A);
