// Dispatch tables by shape index and the front-ends that look them up.
#pragma once

#include "sml/SMLXMatrix.h"
#include "sml/SMLXShapeBlock.h"

#include <array>

using SMLXInPlaceFn = void (*)(SMLXMatrix& A, const SMLXMatrix& B);
using SMLXFillFn = void (*)(SMLXMatrix& A, float value);
using SMLXTemporaryFn = SMLXMatrix& (*)(int16_t rows, int16_t cols);
using SMLXBinaryFn = SMLXMatrix& (*)(const SMLXMatrix& A, const SMLXMatrix& B);

template <class Fn>
using SMLXTable = std::array<std::array<Fn, 7>, 7>;
using SMLXProductTableT = std::array<std::array<std::array<SMLXBinaryFn, 7>, 7>, 7>;

// Indexed [shape index of rows][shape index of columns].
extern const SMLXTable<SMLXInPlaceFn> AddToTable;
extern const SMLXTable<SMLXInPlaceFn> SubtractFromTable;
extern const SMLXTable<SMLXInPlaceFn> CopyTable;
extern const SMLXTable<SMLXFillFn> FillTable;
extern const SMLXTable<SMLXTemporaryFn> TemporaryTable;
extern const SMLXTable<SMLXBinaryFn> SumTable;
extern const SMLXTable<SMLXBinaryFn> DifferenceTable;
// Indexed [form][shape index of A's rows][of A's columns][of the result's columns].
extern const std::array<SMLXProductTableT, 4> ProductTable;

// Front-ends: the operands must conform; a result is a pool temporary carrying its shape.
void SMLXAddTo(SMLXMatrix& A, const SMLXMatrix& B);
void SMLXSubtractFrom(SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& SMLXSum(const SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& SMLXDifference(const SMLXMatrix& A, const SMLXMatrix& B);
SMLXMatrix& SMLXMultiply(const SMLXMatrix& A, const SMLXMatrix& B, SMLXForm form = SMLXForm::AB);
