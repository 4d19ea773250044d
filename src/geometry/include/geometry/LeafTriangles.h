#pragma once

#include "geometry/OctPrimitives.h"
#include "geometry/OctTreeBox.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class OctTreeRay;

// The hittable triangles of one octree leaf, ready for the ray test. Once the leaf is complete they are
// ordered along a space-filling curve, and nested bounding boxes over halves of that order (down to a
// few triangles) let a ray test only the triangles near its path.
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

private:
    static constexpr int kBoxTriangles = 4;

    // A triangle's vertices in single precision. A mesh of floats gives every triangle this form without
    // loss, and the ray test widens them back to the exact double values.
    struct Corners {
        float v[9];
    };

    // Box of the triangles [begin, begin + count), clipped to the leaf and rounded outwards to float
    // (low corner, then high corner); next is the index after its parts.
    struct Box {
        float bounds[6];
        std::int32_t begin;
        std::int32_t count;
        std::int32_t next;
    };

    // The number of boxes AddBoxes makes for that many triangles.
    static std::size_t BoxCount(int triangles);
    void AddBoxes(int begin, int end, const OctTreeBox& leafBox, double margin);

    std::vector<Corners> m_corners;
    std::vector<Box> m_boxes;
    // Triangles whose vertices single precision cannot hold; they are tested one by one.
    std::vector<const OctTriangle*> m_wide;
    int m_grouped = 0;
};
