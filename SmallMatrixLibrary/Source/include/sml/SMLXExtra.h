// Block operations between matrices, and conversions between matrices of 1, 3 or 6 rows and 6-row matrices.
#pragma once

#include "sml/SMLXMatrix.h"

// tgt[r1 + i][c1 + j] op= GM[r0 + i][c0 + j] for an r x c block.
void SMLXAddBlock(SMLXMatrix& tgt, const SMLXMatrix& GM, int r0, int c0, int r, int c, int r1, int c1);
void SMLXSubtractBlock(SMLXMatrix& tgt, const SMLXMatrix& GM, int r0, int c0, int r, int c, int r1, int c1);
void SMLXCopyBlock(SMLXMatrix& tgt, const SMLXMatrix& T, int r0, int c0, int r, int c, int r1, int c1);

// tgt[startRow + i][0] op= B[i][0] while startRow + i lies in tgt and i < n.
void SMLXAddColumn(SMLXMatrix& tgt, const SMLXMatrix& B, int startRow, int n);
void SMLXSubtractColumn(SMLXMatrix& tgt, const SMLXMatrix& B, int startRow, int n);

// Copies a rows x cols block from an array laid out in rows of 3 floats.
void SMLXCopyFromArray3(SMLXMatrix& tgt, const float* source, int sourceRow, int sourceCol, int rows,
                        int cols, int targetRow, int targetCol);

// To 6 rows: a new temporary.
SMLXMatrix& SMLXExpandSlot2(const SMLXMatrix& A);
SMLXMatrix& SMLXExpandTop3(const SMLXMatrix& A);
SMLXMatrix& SMLXExpandAll6(const SMLXMatrix& A);
SMLXMatrix& SMLXExpandSlot5(const SMLXMatrix& A);

// From 6 rows, in place.
SMLXMatrix& SMLXReduceSlot2(SMLXMatrix& A);
SMLXMatrix& SMLXReduceTop3(SMLXMatrix& A);
SMLXMatrix& SMLXReduceAll6(SMLXMatrix& A);
SMLXMatrix& SMLXReduceSlot5(SMLXMatrix& A);
