#include "OctTree.h"

#include "OctTreeRay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

// Walks the octree for one ray, front to back: inside a node the ray crosses at most the three
// mid-planes, so it passes through at most four octants, found from the crossing parameters alone.
// Octants entered beyond the nearest hit are skipped.
class OctTreeWalk {
public:
    // The ray runs through node between the parameters enter and exit.
    static void Visit(const OctTreeNode& node, OctTreeRay& ray, double enter, double exit) {
        if (node.m_leaf) {
            node.m_hittable.Trace(ray);
            return;
        }
        const OctTreeBox& box = node.m_box;
        const double mid[3] = {box.xCentre, box.yCentre, box.zCentre};
        const bool flat[3] = {box.xMin == box.xMax, box.yMin == box.yMax, box.zMin == box.zMax};
        bool upper[3];
        double crossing[3];
        int order[3];
        int crossings = 0;
        for (int i = 0; i < 3; ++i) {
            const double d = ray.direction[i];
            if (flat[i]) {
                upper[i] = true; // both halves are the same box; only the upper one is used
                continue;
            }
            if (d == 0.0) {
                upper[i] = ray.origin[i] >= mid[i];
                continue;
            }
            const double t = (mid[i] - ray.origin[i]) / d;
            upper[i] = d > 0.0 ? t <= enter : t > enter;
            if (t > enter && t < exit) {
                crossing[i] = t;
                int at = crossings++;
                while (at > 0 && crossing[order[at - 1]] > t) {
                    order[at] = order[at - 1];
                    --at;
                }
                order[at] = i;
            }
        }
        // The octants the ray passes, in order; their nodes are fetched from memory together.
        const OctTreeNode* path[4];
        for (int step = 0; step <= crossings; ++step) {
            path[step] = node.m_children[Octant(upper[0], upper[1], upper[2])];
            if (path[step] != nullptr) {
                Prefetch(*path[step]);
            }
            if (step < crossings) {
                upper[order[step]] = !upper[order[step]];
            }
        }
        double start = enter;
        for (int step = 0; step <= crossings; ++step) {
            if (ray.found && start > ray.nearest) {
                return;
            }
            const double end = step < crossings ? crossing[order[step]] : exit;
            if (path[step] != nullptr) {
                Visit(*path[step], ray, start, end);
            }
            start = end;
        }
    }

private:
    static void Prefetch(const OctTreeNode& node) {
        const char* bytes = reinterpret_cast<const char*>(&node);
        for (std::size_t at = 0; at < sizeof(OctTreeNode); at += 64) {
            __builtin_prefetch(bytes + at);
        }
    }

    // Octants 0..3 hold the upper z half, 4..7 the lower; in each group (x, y) runs upper-upper,
    // lower-upper, lower-lower, upper-lower.
    static int Octant(bool upperX, bool upperY, bool upperZ) {
        static constexpr int kInGroup[2][2] = {{2, 1}, {3, 0}}; // [upperX][upperY]
        return (upperZ ? 0 : 4) + kInGroup[upperX][upperY];
    }
};

void OctTreeNode::FreeBlock::operator()(OctTriangle* block) const {
    ::operator delete(static_cast<void*>(block));
}

OctTreeNode::OctTreeNode(int level, const OctTreeBox& box)
    : m_leaf(true), m_level(level), m_children{}, m_box(box), m_triangles(0), m_poolUsed(0) {}

OctTreeNode::~OctTreeNode() {
    for (OctTreeNode* child : m_children) {
        delete child;
    }
}

void OctTreeNode::Insert(const OctTriangle& triangle) {
    if (m_level == 1) {
        OctTriangle* slot = GetNewTriangle();
        *slot = triangle;
        m_triangles.Add(slot);
        m_hittable.Add(*slot);
    } else if (m_level > 1) {
        Subdivide(triangle);
    }
}

void OctTreeNode::Subdivide(const OctTriangle& triangle) {
    m_leaf = false;
    // On an axis where the box has no extent both halves are the same box: only the upper one is used.
    const bool flatX = m_box.xMin == m_box.xMax;
    const bool flatY = m_box.yMin == m_box.yMax;
    const bool flatZ = m_box.zMin == m_box.zMax;
    for (int octant = 0; octant < 8; ++octant) {
        const int inGroup = octant % 4;
        if ((flatX && (inGroup == 1 || inGroup == 2)) || (flatY && inGroup >= 2) || (flatZ && octant >= 4)) {
            continue;
        }
        OctTreeBox box = m_box;
        box.MakeOctant(octant);
        if (!TriangleOverlapsBox(triangle, box)) {
            continue;
        }
        if (m_children[octant] == nullptr) {
            m_children[octant] = new OctTreeNode(m_level - 1, box);
        }
        m_children[octant]->Insert(triangle);
    }
}

OctTriangle* OctTreeNode::GetNewTriangle() {
    const auto newBlock = [] {
        void* storage = ::operator new(sizeof(OctTriangle) * kPoolBlockSize);
        return std::unique_ptr<OctTriangle, FreeBlock>(static_cast<OctTriangle*>(storage));
    };
    if (m_poolBlocks.empty()) {
        m_poolBlocks.push_back(newBlock());
        m_poolUsed = 0;
    }
    OctTriangle* slot = new (m_poolBlocks.back().get() + m_poolUsed) OctTriangle();
    ++m_poolUsed;
    if (m_poolUsed == kPoolBlockSize) {
        m_poolBlocks.push_back(newBlock());
        m_poolUsed = 0;
    }
    return slot;
}

int OctTreeNode::Intersect(const IwVector3d& p, const IwVector3d& d, IwVector3d& point,
                           IwVector3d& normal) const {
    OctTreeRay ray(p, d, m_box);
    double enter = 0.0;
    double exit = 0.0;
    if (!ray.Crosses(m_box, enter, exit)) {
        return 0;
    }
    OctTreeWalk::Visit(*this, ray, enter, exit);
    if (!ray.found) {
        return 0;
    }
    point = p + d * ray.nearest;
    normal = ray.normal;
    normal.Unitize();
    return 1;
}

void OctTreeNode::GroupLeafTriangles() {
    if (m_leaf) {
        m_hittable.Group(m_box);
    }
    for (OctTreeNode* child : m_children) {
        if (child != nullptr) {
            child->GroupLeafTriangles();
        }
    }
}

int OctTree::DepthForFloatCount(std::size_t floatCount) {
    std::size_t limit = 8;
    for (int depth = 0; depth <= 9; ++depth) {
        if (floatCount < limit) {
            return depth;
        }
        limit *= 8;
    }
    return 9;
}

OctTreeNode* OctTree::Build(std::span<const float> mesh) {
    const int depth = DepthForFloatCount(mesh.size());
    OctTreeBox box;
    const std::size_t vertexCount = mesh.size() / 3;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const double x = mesh[3 * v], y = mesh[3 * v + 1], z = mesh[3 * v + 2];
        // A damaged vertex (infinite or not a number) must not stretch the box; its triangle is never stored.
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
            box.Union(OctTreeBox(x, x, y, y, z, z));
        }
    }
    auto* root = new OctTreeNode(depth, box);
    const std::size_t triangleCount = mesh.size() / 9;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const float* f = mesh.data() + 9 * t;
        const OctTriangle triangle{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
        root->Insert(triangle);
    }
    root->GroupLeafTriangles();
    return root;
}

int OctTree::Intersect(const OctTreeNode* root, const IwVector3d& p, const IwVector3d& d, IwVector3d& point,
                       IwVector3d& normal) {
    if (root == nullptr) {
        return 0;
    }
    return root->Intersect(p, d, point, normal);
}

void OctTree::ForEachNode(const OctTreeNode* root, const NodeCallback& callback, int userValue) {
    if (root == nullptr) {
        return;
    }
    if (root->IsLeaf()) {
        callback(root->Box(), userValue);
    }
    for (int octant = 0; octant < 8; ++octant) {
        ForEachNode(root->Child(octant), callback, userValue);
    }
}

void OctTree::Delete(OctTreeNode* root) {
    delete root;
}
