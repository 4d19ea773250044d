#pragma once

#include "geometry/OctTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// A triangle with its bounds, worked out once for a whole descent.
struct OctTreeNode::Bounded {
    explicit Bounded(const OctTriangle& t) : triangle(t) {
        for (int i = 0; i < 3; ++i) {
            first[i] = std::min({t.v0[i], t.v1[i], t.v2[i]});
            last[i] = std::max({t.v0[i], t.v1[i], t.v2[i]});
        }
        for (const IwVector3d* v : {&t.v0, &t.v1, &t.v2}) {
            finite = finite && std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
        }
    }
    const OctTriangle& triangle;
    double first[3];
    double last[3];
    bool finite = true;
};

// Takes a triangle of a build straight to the deepest node whose box holds its bounds well inside, from
// the grid of the leaves' boxes, instead of testing it against the octants of every level on the way:
// those tests could only have sent it into that one octant at each level. Below that node the usual
// descent goes on. Remembers the last node it found: a mesh's neighbouring triangles mostly share it.
class OctTreeDescent {
public:
    explicit OctTreeDescent(OctTreeNode& root);

    // Calls atLeaf with every node of level 1 that Insert would store the triangle in, creating the
    // missing nodes on the way as Insert would.
    template <typename AtLeaf>
    void ForEachLeafOf(const OctTriangle& triangle, AtLeaf&& atLeaf) {
        const OctTreeNode::Bounded bounded(triangle);
        OctTreeNode& start = bounded.finite && m_usable ? Start(bounded) : m_root;
        start.ForEachLeafOf(bounded, atLeaf);
    }

private:
    // The deepest node that the triangle enters alone and well inside, from the root down.
    OctTreeNode& Start(const OctTreeNode::Bounded& triangle);
    // The leaves' column (row, layer) along an axis that holds coordinate value.
    int Cell(int axis, double value) const;

    OctTreeNode& m_root;
    bool m_usable = false;
    // Leaves along each axis (2 to the root's level minus 1) and, per axis, their bounds in order: the
    // very values that halving the boxes level by level gives.
    int m_cells = 0;
    std::array<std::vector<double>, 3> m_bounds;
    std::array<double, 3> m_scale{};
    std::array<bool, 3> m_flat{};
    // Wider than any level's allowance for a triangle's bounds against a mid-plane.
    double m_clearance = 0.0;
    // The node found last, and the cells that name it.
    OctTreeNode* m_last = nullptr;
    int m_lastLevel = 0;
    std::array<int, 3> m_lastCell{};
};
