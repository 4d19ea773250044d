#include "sml/SMLXDispatch.h"

#include "sml/SMLXReport.h"

namespace {

// Free dimensions of each block's product kernels, in block order (0 ends a list).
constexpr int kFreeDims[SMLXShapeCount][4] = {
    {6, 1, 0, 0}, {6, 3, 1, 0}, {3, 1, 0, 0}, {3, 1, 0, 0}, {4, 1, 0, 0}, {4, 1, 0, 0}, {4, 1, 0, 0},
    {6, 5, 3, 1}, {6, 5, 3, 1}, {6, 5, 3, 1}, {6, 5, 3, 1}, {6, 5, 3, 1}, {6, 5, 3, 1}, {6, 5, 3, 1},
    {6, 5, 3, 1}, {6, 5, 3, 1}, {6, 5, 3, 1}, {6, 5, 3, 1}, {6, 5, 3, 1},
};

template <class Fn>
constexpr SMLXTable<Fn> Uniform(Fn generic) {
    SMLXTable<Fn> table{};
    for (auto& row : table) {
        row.fill(generic);
    }
    return table;
}

// Calls f.template operator()<block>() for every block.
template <class F>
constexpr void ForEachBlock(F&& f) {
    [&]<std::size_t... b>(std::index_sequence<b...>) {
        (f.template operator()<int(b)>(), ...);
    }
    (std::make_index_sequence<SMLXShapeCount>{});
}

template <int b>
using BlockShape = SMLXShape<SMLXShapeRows[b], SMLXShapeCols[b]>;

constexpr SMLXTable<SMLXInPlaceFn> MakeInPlace(bool add) {
    auto table = Uniform<SMLXInPlaceFn>(add ? &GenericAddTo : &GenericSubtractFrom);
    ForEachBlock([&]<int b>() {
        table[SMLXShapeRows[b]][SMLXShapeCols[b]] =
            add ? &BlockShape<b>::AddTo : &BlockShape<b>::SubtractFrom;
    });
    return table;
}

constexpr SMLXTable<SMLXInPlaceFn> MakeCopy() {
    auto table = Uniform<SMLXInPlaceFn>(&GenericCopy);
    ForEachBlock([&]<int b>() { table[SMLXShapeRows[b]][SMLXShapeCols[b]] = &BlockShape<b>::Copy; });
    return table;
}

constexpr SMLXTable<SMLXFillFn> MakeFill() {
    auto table = Uniform<SMLXFillFn>(&GenericFill);
    ForEachBlock([&]<int b>() { table[SMLXShapeRows[b]][SMLXShapeCols[b]] = &BlockShape<b>::Fill; });
    return table;
}

constexpr SMLXTable<SMLXTemporaryFn> MakeTemporary() {
    auto table = Uniform<SMLXTemporaryFn>(&SMLXMatrix::GetPoolTemporary);
    ForEachBlock([&]<int b>() { table[SMLXShapeRows[b]][SMLXShapeCols[b]] = &BlockShape<b>::Temporary; });
    return table;
}

constexpr SMLXTable<SMLXBinaryFn> MakeBinary(bool sum) {
    auto table = Uniform<SMLXBinaryFn>(sum ? &GenericSum : &GenericDifference);
    ForEachBlock([&]<int b>() {
        table[SMLXShapeRows[b]][SMLXShapeCols[b]] = sum ? &BlockShape<b>::Sum : &BlockShape<b>::Difference;
    });
    return table;
}

template <int b, int q, SMLXForm form>
constexpr void SetProductCell(SMLXProductTableT& table) {
    if constexpr (kFreeDims[b][q] != 0) {
        constexpr int p = kFreeDims[b][q];
        table[SMLXShapeRows[b]][SMLXShapeCols[b]][p] = &BlockShape<b>::template Product<p, form>;
    }
}

template <SMLXForm form>
constexpr SMLXProductTableT MakeProduct(SMLXBinaryFn generic) {
    SMLXProductTableT table{};
    for (auto& plane : table) {
        for (auto& row : plane) {
            row.fill(generic);
        }
    }
    ForEachBlock([&]<int b>() {
        SetProductCell<b, 0, form>(table);
        SetProductCell<b, 1, form>(table);
        SetProductCell<b, 2, form>(table);
        SetProductCell<b, 3, form>(table);
    });
    return table;
}

} // namespace

constinit const SMLXTable<SMLXInPlaceFn> AddToTable = MakeInPlace(true);
constinit const SMLXTable<SMLXInPlaceFn> SubtractFromTable = MakeInPlace(false);
constinit const SMLXTable<SMLXInPlaceFn> CopyTable = MakeCopy();
constinit const SMLXTable<SMLXFillFn> FillTable = MakeFill();
constinit const SMLXTable<SMLXTemporaryFn> TemporaryTable = MakeTemporary();
constinit const SMLXTable<SMLXBinaryFn> SumTable = MakeBinary(true);
constinit const SMLXTable<SMLXBinaryFn> DifferenceTable = MakeBinary(false);
constinit const std::array<SMLXProductTableT, 4> ProductTable = {
    MakeProduct<SMLXForm::AB>(&GenericProductAB),
    MakeProduct<SMLXForm::ABt>(&GenericProductABt),
    MakeProduct<SMLXForm::AtB>(&GenericProductAtB),
    MakeProduct<SMLXForm::AtBt>(&GenericProductAtBt),
};

void SMLXFill(SMLXMatrix& A, float value) {
    FillTable[SMLXShapeIndex(A.nr)][SMLXShapeIndex(A.nc)](A, value);
}

void SMLXCopy(SMLXMatrix& A, const SMLXMatrix& B) {
    CopyTable[SMLXShapeIndex(A.nr)][SMLXShapeIndex(A.nc)](A, B);
    subExpressionsCount = 0;
}

SMLXMatrix& SMLXTemporary(int16_t rows, int16_t cols) {
    SMLXMatrix& T = TemporaryTable[SMLXShapeIndex(rows)][SMLXShapeIndex(cols)](rows, cols);
    T.nr = rows;
    T.nc = cols;
    return T;
}

void SMLXAddTo(SMLXMatrix& A, const SMLXMatrix& B) {
    SMLX_REQUIRE(A.nr == B.nr && A.nc == B.nc, "A.nr == B.nr && A.nc == B.nc");
    AddToTable[SMLXShapeIndex(A.nr)][SMLXShapeIndex(A.nc)](A, B);
}

void SMLXSubtractFrom(SMLXMatrix& A, const SMLXMatrix& B) {
    SMLX_REQUIRE(A.nr == B.nr && A.nc == B.nc, "A.nr == B.nr && A.nc == B.nc");
    SubtractFromTable[SMLXShapeIndex(A.nr)][SMLXShapeIndex(A.nc)](A, B);
}

SMLXMatrix& SMLXSum(const SMLXMatrix& A, const SMLXMatrix& B) {
    SMLX_REQUIRE(A.nr == B.nr && A.nc == B.nc, "A.nr == B.nr && A.nc == B.nc");
    SMLXMatrix& T = SumTable[SMLXShapeIndex(A.nr)][SMLXShapeIndex(A.nc)](A, B);
    T.nr = A.nr;
    T.nc = A.nc;
    return T;
}

SMLXMatrix& SMLXDifference(const SMLXMatrix& A, const SMLXMatrix& B) {
    SMLX_REQUIRE(A.nr == B.nr && A.nc == B.nc, "A.nr == B.nr && A.nc == B.nc");
    SMLXMatrix& T = DifferenceTable[SMLXShapeIndex(A.nr)][SMLXShapeIndex(A.nc)](A, B);
    T.nr = A.nr;
    T.nc = A.nc;
    return T;
}

SMLXMatrix& SMLXMultiply(const SMLXMatrix& A, const SMLXMatrix& B, SMLXForm form) {
    const bool transA = form == SMLXForm::AtB || form == SMLXForm::AtBt;
    const bool transB = form == SMLXForm::ABt || form == SMLXForm::AtBt;
    const int16_t inner = transA ? A.nr : A.nc;
    const int16_t bInner = transB ? B.nc : B.nr;
    SMLX_REQUIRE(inner == bInner, "inner dimensions of A and B agree");
    const int16_t rows = transA ? A.nc : A.nr;
    const int16_t cols = transB ? B.nr : B.nc;
    SMLXMatrix& T =
        ProductTable[int(form)][SMLXShapeIndex(A.nr)][SMLXShapeIndex(A.nc)][SMLXShapeIndex(cols)](A, B);
    T.nr = rows;
    T.nc = cols;
    return T;
}
