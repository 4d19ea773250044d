#pragma once

#include "geometry/OctPrimitives.h"
#include "geometry/OctTreeBox.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class OctTreeRay;

// The hittable triangles of one octree leaf, ready for the ray test. Once the leaf is complete they are
// ordered along a space-filling curve and cut, by halving that order, into packs of a few triangles,
// each with its bounding box; the boxes are tested several at a time. The triangles of a pack whose
// box the ray crosses are first tested together in single precision with a bound on its rounding;
// only those that this test cannot rule out get the exact test in double precision.
class LeafTriangles {
public:
    // The stored copy must stay where it is for the leaf's lifetime. Degenerate triangles are left out.
    void Add(const OctTriangle& stored);
    // Room for that many triangles.
    void Reserve(std::size_t count) { m_corners.reserve(count); }
    // Orders and groups the triangles added so far; later additions are tested one by one.
    void Group(const OctTreeBox& leafBox);
    // Lowers ray.nearest to each nearer hit and records its normal.
    void Trace(OctTreeRay& ray) const;
    // The leading bytes of the object that Trace reads before it follows its pointers: worth fetching
    // from memory ahead of the call.
    static std::size_t TraceBytes();
    // Asks for the boxes that Trace tests first.
    void PrefetchBoxes() const;

private:
    static constexpr int kPackTriangles = 4;
    static constexpr int kGroupPacks = 4;

    // A triangle's vertices in single precision. A mesh of floats gives every triangle this form without
    // loss, and the ray test widens them back to the exact double values.
    struct Corners {
        float v[9];
    };

    // The bounding boxes of kGroupPacks packs side by side, each clipped to the leaf and rounded
    // outwards to float: bounds[i][lane], low corner for i = 0..2, then the high one.
    struct alignas(16) BoxGroup {
        float bounds[6][kGroupPacks];
    };

    // The triangles of a pack side by side for the prefilter: v[3 * k + axis][lane] is that
    // coordinate of vertex k, for the first count lanes. reach bounds every coordinate's magnitude and
    // edge every edge's coordinate differences; an edge of infinity lets every triangle through.
    struct alignas(16) Pack {
        float v[9][kPackTriangles];
        float reach;
        float edge;
        std::int32_t count;
    };

    // Cuts the triangles [begin, end) in halves down to packs.
    void AddPacks(int begin, int end, const OctTreeBox& leafBox, double margin);
    Pack MakePack(int begin, int count) const;
    // Bit l set for each triangle l of the pack that the ray may hit.
    static unsigned Candidates(const OctTreeRay& ray, const Pack& pack);
    // Lowers ray.nearest to a nearer hit among the pack's candidates.
    static void TracePack(OctTreeRay& ray, const Pack& pack);

    // What Trace reads comes first (see TraceBytes). m_loose counts the triangles tested one by one:
    // those added after grouping and the wide ones.
    int m_loose = 0;
    int m_packCount = 0;
    std::vector<Pack> m_packs;
    std::vector<BoxGroup> m_boxes;
    std::vector<Corners> m_corners;
    // Triangles whose vertices single precision cannot hold; they are tested one by one.
    std::vector<const OctTriangle*> m_wide;
    int m_grouped = 0;
};
