#include "geometry/OctTrianglePool.h"

#include <new>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<OctTriangle> && std::is_trivially_destructible_v<OctTriangle>);

void OctTrianglePool::Release::operator()(OctTriangle* chunk) const {
    ::operator delete(static_cast<void*>(chunk));
}

OctTrianglePool::Chunk OctTrianglePool::NewChunk(std::size_t count) {
    return Chunk(static_cast<OctTriangle*>(::operator new(count * sizeof(OctTriangle))));
}

OctTriangle* OctTrianglePool::Take(const OctTriangle& triangle) {
    if (m_used == kChunkTriangles) {
        m_chunks.push_back(NewChunk(kChunkTriangles));
        m_used = 0;
    }
    return new (m_chunks.back().get() + m_used++) OctTriangle(triangle);
}

OctTriangle* OctTrianglePool::TakeRun(std::size_t count) {
    if (count == 0) {
        return nullptr;
    }
    // The run gets a chunk of its own, placed before the chunk that single slots are taken from.
    Chunk run = NewChunk(count);
    OctTriangle* first = run.get();
    m_chunks.insert(m_chunks.empty() ? m_chunks.end() : m_chunks.end() - 1, std::move(run));
    return first;
}
