#pragma once

#include "OctPrimitives.h"

#include <cstddef>
#include <memory>
#include <vector>

// The stored triangles of one octree, in large chunks shared by all its leaves: a build allocates a
// few chunks rather than a block per leaf. A slot never moves once taken.
class OctTrianglePool {
public:
    // One slot holding a copy of the triangle.
    OctTriangle* Take(const OctTriangle& triangle);
    // count adjacent free slots, allocated at once; each is filled by copy-constructing a triangle in it.
    OctTriangle* TakeRun(std::size_t count);

private:
    static constexpr std::size_t kChunkTriangles = 8192;

    struct Release {
        void operator()(OctTriangle* chunk) const;
    };
    using Chunk = std::unique_ptr<OctTriangle, Release>;

    // Storage without construction: a slot gets its triangle when taken.
    static Chunk NewChunk(std::size_t count);

    std::vector<Chunk> m_chunks;
    std::size_t m_used = kChunkTriangles;
};
