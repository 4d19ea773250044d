#pragma once

#include "geometry/OctPrimitives.h"
#include "geometry/OctTreeBox.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class OctTreeRay;

// The triangles of one octree leaf, ready for the ray test. Triangles whose vertices single precision
// holds are kept only in packs of four side by side, ordered along a space-filling curve, each pack
// with its bounding box; the boxes are tested several at a time. The triangles of a pack whose box the
// ray crosses are first tested together in single precision with a bound on its rounding; only those
// that this test cannot rule out get the exact test in double precision. A build places the packs of
// all leaves in storage the tree owns; a leaf that is regrouped later keeps its own.
class LeafTriangles {
public:
    static constexpr int kPackTriangles = 4;
    static constexpr int kGroupPacks = 4;

    // A triangle's vertices in single precision. A mesh of floats gives every triangle this form without
    // loss, and the ray test widens them back to the exact double values.
    struct Corners {
        float v[9];
    };

    // The triangles of a pack side by side for the prefilter: v[3 * k + axis][lane] is that
    // coordinate of vertex k. Every pack of a leaf but its last is full; the last one's lanes past its
    // triangles repeat its first.
    struct alignas(16) Pack {
        float v[9][kPackTriangles];
    };

    // The bounding boxes of kGroupPacks packs side by side, each clipped to the leaf and rounded
    // outwards to float: bounds[i][lane], low corner for i = 0..2, then the high one. For the
    // prefilter, reach bounds every coordinate's magnitude of the group's triangles and edge every
    // edge's coordinate differences; an edge of infinity lets every triangle of the group through.
    struct alignas(16) BoxGroup {
        float bounds[6][kGroupPacks];
        float reach;
        float edge;
    };

    // Packs and box groups needed for that many packed triangles.
    static std::size_t PacksFor(std::size_t triangles) {
        return (triangles + kPackTriangles - 1) / kPackTriangles;
    }
    static std::size_t GroupsFor(std::size_t packs) { return (packs + kGroupPacks - 1) / kGroupPacks; }
    // Whether a triangle goes into the packs: not degenerate, every vertex held by a float.
    static bool Packable(const OctTriangle& triangle);
    static bool Degenerate(const OctTriangle& triangle);

    LeafTriangles();
    ~LeafTriangles();
    LeafTriangles(const LeafTriangles&) = delete;
    LeafTriangles& operator=(const LeafTriangles&) = delete;

    // Keeps a triangle added after the leaf was grouped: tested one by one until the next Group, a
    // degenerate one listed but never hit.
    void Add(const OctTriangle& triangle);
    // Orders and packs, in storage of the leaf's own, every packable triangle it holds.
    void Group(const OctTreeBox& leafBox);

    // For a build: the leaf's count triangles go to packs [packs, packs + PacksFor(count)) and box
    // groups [boxes, boxes + GroupsFor(...)) of the tree's storage. The build first writes their
    // corners there one after the other (WriteCorners, slots 0 .. count - 1 counted from the leaf's
    // first pack), in any order; then Seal orders and packs them.
    void Attach(Pack* packs, BoxGroup* boxes, int count);
    static void WriteCorners(Pack* packs, std::size_t slot, const Corners& corners);
    void Seal(const OctTreeBox& leafBox);

    // Every triangle of the leaf: the packed ones first, then the loose and the degenerate ones.
    int Count() const;
    // False for an index outside 0 .. Count() - 1.
    bool At(int index, OctTriangle& triangle) const;

    // What the ray test reads of a leaf before it follows its pointers, small enough to be copied to
    // where a walk finds the leaf.
    struct Packed {
        const Pack* packs;
        const BoxGroup* boxes;
        // Triangles in the packs.
        std::int32_t packedCount;
        // Triangles tested one by one (TraceLoose).
        std::int32_t looseCount;
    };
    Packed ForTrace() const { return {m_packs, m_boxes, m_packed, m_looseCount}; }

    // Lower ray.nearest to each nearer hit among a leaf's packs, and among its triangles tested one by
    // one, and record its normal.
    static void TracePacks(OctTreeRay& ray, const Packed& leaf);
    void TraceLoose(OctTreeRay& ray) const;
    // Asks for the boxes that TracePacks tests first.
    static void PrefetchBoxes(const Packed& leaf);

private:
    // What a leaf holds besides the tree's packs; most leaves need none.
    struct Extra {
        // Tested one by one: triangles added after grouping and those single precision cannot hold.
        std::vector<OctTriangle> loose;
        // Degenerate or damaged: listed, never hit.
        std::vector<OctTriangle> degenerate;
        std::vector<Pack> packs;
        std::vector<BoxGroup> boxes;
    };

    // Sorts corners along the curve and writes them, count at a time, to packs and boxes.
    static void PackCorners(std::vector<Corners>& corners, Pack* packs, BoxGroup* boxes,
                            const OctTreeBox& leafBox);
    // Packs count triangles; notes their coordinates' largest magnitude and edge (infinity for a sliver
    // among them) in reach and edge.
    static Pack MakePack(const Corners* corners, int count, float& reach, float& edge);
    // Bit l set for each triangle l < count of the pack that the ray may hit; group holds its box.
    static unsigned Candidates(const OctTreeRay& ray, const Pack& pack, int count, const BoxGroup& group);
    // Lowers ray.nearest to a nearer hit among the pack's candidates.
    static void TracePack(OctTreeRay& ray, const Pack& pack, int count, const BoxGroup& group);
    Corners PackedCorners(int index) const;
    Extra& Extras();

    // m_looseCount counts the triangles tested one by one.
    int m_looseCount = 0;
    Pack* m_packs = nullptr;
    BoxGroup* m_boxes = nullptr;
    // Packed triangles.
    int m_packed = 0;
    std::unique_ptr<Extra> m_extra;
};
