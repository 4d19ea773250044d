#include "OctTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

// The state of one ray query: the ray, its reciprocal direction, and the nearest hit so far.
class OctTreeRay {
public:
    OctTreeRay(const GeoVector3d& origin, const GeoVector3d& direction, const OctTreeBox& rootBox)
        : m_origin(origin), m_direction(direction) {
        for (int i = 0; i < 3; ++i) {
            m_inverse[i] = direction[i] != 0.0 ? 1.0 / direction[i] : 0.0;
        }
        // Boxes are widened by a rounding-sized margin so that a hit on a box face is never pruned.
        const double extent =
            (rootBox.xMax - rootBox.xMin) + (rootBox.yMax - rootBox.yMin) + (rootBox.zMax - rootBox.zMin);
        const double magnitude =
            std::max({std::fabs(rootBox.xCentre), std::fabs(rootBox.yCentre), std::fabs(rootBox.zCentre)});
        m_margin = 1e-9 * (extent + magnitude);
    }

    // Parameter interval [enter, exit] of the ray inside the box, limited to [0, nearest hit].
    bool Crosses(const OctTreeBox& box, double& enter) const {
        double low = 0.0;
        double high = m_best;
        for (int i = 0; i < 3; ++i) {
            const double lo = box.Min(i) - m_margin;
            const double hi = box.Max(i) + m_margin;
            if (!(lo <= hi)) {
                return false; // the empty box
            }
            if (m_direction[i] == 0.0) {
                if (m_origin[i] < lo || m_origin[i] > hi) {
                    return false;
                }
                continue;
            }
            double t1 = (lo - m_origin[i]) * m_inverse[i];
            double t2 = (hi - m_origin[i]) * m_inverse[i];
            if (t1 > t2) {
                std::swap(t1, t2);
            }
            low = std::max(low, t1);
            high = std::min(high, t2);
            if (!(low <= high)) {
                return false;
            }
        }
        enter = low;
        return true;
    }

    void Visit(const OctTreeNode& node) {
        if (node.m_leaf) {
            const int count = node.m_triangles.GetSize();
            for (int i = 0; i < count; ++i) {
                const auto* triangle = static_cast<const OctTriangle*>(node.m_triangles[i]);
                double distance = 0.0;
                GeoVector3d normal;
                if (RayTriangleDistance(m_origin, m_direction, *triangle, distance, normal) ==
                        kRayTriangleHit &&
                    (!m_found || distance < m_best)) {
                    m_found = true;
                    m_best = distance;
                    m_normal = normal;
                }
            }
            return;
        }
        // Children the ray crosses, nearest entry first; those entered beyond the nearest hit are skipped.
        struct Entry {
            double enter;
            const OctTreeNode* child;
        };
        Entry entries[8];
        int count = 0;
        for (const OctTreeNode* child : node.m_children) {
            double enter = 0.0;
            if (child != nullptr && Crosses(child->m_box, enter)) {
                int at = count++;
                while (at > 0 && entries[at - 1].enter > enter) {
                    entries[at] = entries[at - 1];
                    --at;
                }
                entries[at] = {enter, child};
            }
        }
        for (int i = 0; i < count; ++i) {
            if (m_found && entries[i].enter > m_best) {
                break;
            }
            Visit(*entries[i].child);
        }
    }

    bool Found() const { return m_found; }
    double Distance() const { return m_best; }
    const GeoVector3d& Normal() const { return m_normal; }

private:
    GeoVector3d m_origin;
    GeoVector3d m_direction;
    double m_inverse[3];
    double m_margin = 0.0;
    double m_best = std::numeric_limits<double>::infinity();
    bool m_found = false;
    GeoVector3d m_normal;
};

void OctTreeNode::FreeBlock::operator()(OctTriangle* block) const {
    ::operator delete(static_cast<void*>(block));
}

OctTreeNode::OctTreeNode(int level, const OctTreeBox& box)
    : m_level(level), m_leaf(true), m_children{}, m_triangles(0), m_box(box), m_poolUsed(0) {}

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

int OctTreeNode::Intersect(const GeoVector3d& p, const GeoVector3d& d, GeoVector3d& point,
                           GeoVector3d& normal) const {
    OctTreeRay ray(p, d, m_box);
    double enter = 0.0;
    if (!ray.Crosses(m_box, enter)) {
        return 0;
    }
    ray.Visit(*this);
    if (!ray.Found()) {
        return 0;
    }
    point = p + d * ray.Distance();
    normal = ray.Normal();
    normal.Unitize();
    return 1;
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
        box.Union(OctTreeBox(x, x, y, y, z, z));
    }
    auto* root = new OctTreeNode(depth, box);
    const std::size_t triangleCount = mesh.size() / 9;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const float* f = mesh.data() + 9 * t;
        const OctTriangle triangle{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
        root->Insert(triangle);
    }
    return root;
}

int OctTree::Intersect(const OctTreeNode* root, const GeoVector3d& p, const GeoVector3d& d,
                       GeoVector3d& point, GeoVector3d& normal) {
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
