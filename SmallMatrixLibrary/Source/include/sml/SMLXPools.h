// The static arena, the shape pools and the generic pool of expression temporaries.
// All of them are built during static initialisation (SMLXPools.cpp) and destroyed at exit.
#pragma once

#include "sml/SMLXMatrix.h"

inline constexpr int MemorySize = 6104;

// Fixed blocks for the shape pools, carved once at start-up; never freed.
float* SMLXArenaAlloc(int n);
const float* SMLXArenaStorage();
const float* SMLXArenaBase();
int SMLXArenaIndex();

int SMLXInitPool(int16_t rows, int16_t cols, SMLXMatrix* pool, int count);

// The nineteen shapes with kernels of their own, in start-up order.
inline constexpr int SMLXShapeCount = 19;
inline constexpr int SMLXShapeRows[SMLXShapeCount] = {1, 3, 3, 1, 4, 4, 1, 5, 5, 1,
                                                      5, 3, 5, 6, 6, 6, 1, 6, 3};
inline constexpr int SMLXShapeCols[SMLXShapeCount] = {1, 3, 1, 3, 4, 1, 4, 5, 1, 5,
                                                      3, 5, 6, 5, 6, 1, 6, 3, 6};

constexpr int SMLXShapeBlock(int rows, int cols) {
    for (int b = 0; b < SMLXShapeCount; ++b) {
        if (SMLXShapeRows[b] == rows && SMLXShapeCols[b] == cols) {
            return b;
        }
    }
    return -1;
}

// One shape's ring of eight temporaries with arena storage of exactly rows x cols elements.
struct SMLXShapePool {
    SMLXShapePool(int16_t rows, int16_t cols);

    SMLXMatrix slots[SMLXMatrix::poolSize];
    int cursor = -1; // the slot handed out last; starts one before the first
    int ready = 0;   // result of the arena set-up
};

extern SMLXShapePool SMLXShapePools[SMLXShapeCount];

extern SMLXMatrix GenericPool[SMLXMatrix::poolSize];
extern int GenericPoolCounter;
