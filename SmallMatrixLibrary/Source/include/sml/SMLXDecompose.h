// Helpers of the LU and singular value decompositions.
#pragma once

#include "sml/SMLXMatrix.h"

// sqrt(a^2 + b^2) without destructive overflow, from the single-precision magnitudes of a and b.
double SMLXHypot(double a, double b);

// Entry k of the LU row permutation kept in row 0 of an index matrix.
int SMLXPivotRow(const SMLXMatrix& idxm, int k);
