// Start-up of the library. Everything here lives in one unit so that it is built in this order:
// the nineteen shape pools (carving the arena), the generic pool, then the inverse table.
// Exit destroys them in the reverse order.
#include "sml/SMLXPools.h"

#include "sml/SMLXInverse.h"
#include "sml/SMLXReport.h"

#include <cstdint>

namespace {

float arena[MemorySize];
float* arenaBase = reinterpret_cast<float*>(static_cast<intptr_t>(-1));
int arenaIndex = 0;

} // namespace

int subExpressionsCount = 0;
int GenericPoolCounter = 0;

float* SMLXArenaAlloc(int n) {
    if (arenaBase == reinterpret_cast<float*>(static_cast<intptr_t>(-1))) {
        arenaBase = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(arena) + 15) & ~uintptr_t(15));
    }
    float* block = arenaBase + arenaIndex;
    arenaIndex += (n + 3) & ~3;
    SMLX_REQUIRE(arenaIndex <= (MemorySize - 16), "index <= (MemorySize-16)");
    return block;
}

const float* SMLXArenaStorage() {
    return arena;
}

const float* SMLXArenaBase() {
    return arenaBase;
}

int SMLXArenaIndex() {
    return arenaIndex;
}

void SMLXMatrix::AttachArena(int16_t rows, int16_t cols) {
    msize = capacity = static_cast<int16_t>(rows * cols);
    alignOffset = 0;
    temporary = 1;
    data = SMLXArenaAlloc(rows * cols);
}

int SMLXInitPool(int16_t rows, int16_t cols, SMLXMatrix* pool, int count) {
    for (int i = 0; i < count; ++i) {
        pool[i].AttachArena(rows, cols);
    }
    return 1;
}

SMLXShapePool::SMLXShapePool(int16_t rows, int16_t cols) {
    ready = SMLXInitPool(rows, cols, slots, SMLXMatrix::poolSize);
}

SMLXShapePool SMLXShapePools[SMLXShapeCount] = {
    {1, 1}, {3, 3}, {3, 1}, {1, 3}, {4, 4}, {4, 1}, {1, 4}, {5, 5}, {5, 1}, {1, 5},
    {5, 3}, {3, 5}, {5, 6}, {6, 5}, {6, 6}, {6, 1}, {1, 6}, {6, 3}, {3, 6},
};

SMLXMatrix GenericPool[SMLXMatrix::poolSize];

namespace {

struct InverseTableSetup {
    InverseTableSetup() { SMLXInitInverseTable(); }
} inverseTableSetup;

} // namespace

SMLXMatrix& SMLXMatrix::GetPoolTemporary(int16_t rows, int16_t cols) {
    // Counted in unsigned arithmetic: the ring goes on past the int range without overflow.
    const unsigned position = static_cast<unsigned>(GenericPoolCounter);
    SMLXMatrix& T = GenericPool[position % poolSize];
    GenericPoolCounter = static_cast<int>(position + 1u);
    T.Resize(rows, cols);
    return T.MarkTemporary();
}
