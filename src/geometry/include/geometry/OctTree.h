#pragma once

#include "ArrayObj.h"
#include "LeafTriangles.h"
#include "OctPrimitives.h"
#include "OctTreeBox.h"
#include "OctTrianglePool.h"
#include "kit/IwVector3d.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CArchive;

// One node of the triangle octree. Triangles are stored, as double-precision copies counted in pools
// of 200, only in nodes of level 1; a node of a higher level hands each triangle to the octants it
// overlaps, creating them on demand. The copies of the whole tree share one pool of large chunks that
// the root owns.
class alignas(64) OctTreeNode {
public:
    static constexpr int kPoolBlockSize = 200;

    OctTreeNode(int level, const OctTreeBox& box);
    ~OctTreeNode();
    OctTreeNode(const OctTreeNode&) = delete;
    OctTreeNode& operator=(const OctTreeNode&) = delete;

    // Level 1 stores the triangle, a higher level subdivides, level 0 or below drops it.
    void Insert(const OctTriangle& triangle);
    // Hands the triangle to every octant whose box it overlaps.
    void Subdivide(const OctTriangle& triangle);
    // Groups every leaf's triangles for faster ray queries; Build does this. Triangles inserted later
    // are found all the same.
    void GroupLeafTriangles();
    // Writes the node with its subtree (storing archive), or reads one into this node, which must hold
    // no triangles and no children yet (loading archive). A damaged record throws CArchiveException.
    void Serialize(CArchive& archive);
    // A free slot of the node's pool.
    OctTriangle* GetNewTriangle();
    // The nearest hit at or in front of p along d within this node's subtree; see OctTree::Intersect.
    int Intersect(const IwVector3d& p, const IwVector3d& d, IwVector3d& point, IwVector3d& normal) const;

    int Level() const { return m_level; }
    bool IsLeaf() const { return m_leaf; }
    const OctTreeBox& Box() const { return m_box; }
    // Null when the octant has received no triangle.
    const OctTreeNode* Child(int octant) const { return m_children[octant]; }
    int TriangleCount() const { return m_triangles.GetSize(); }
    // Null for an invalid index.
    const OctTriangle* TriangleAt(int index) const {
        return static_cast<const OctTriangle*>(m_triangles.GetAt(index));
    }
    // The blocks of 200 slots that the node's triangles take up: the last one always has a free slot.
    int PoolBlockCount() const { return m_poolUsed == 0 ? 0 : m_poolUsed / kPoolBlockSize + 1; }

private:
    friend class OctTreeWalk;

    friend class OctTree;

    // Where the first pass of a build places a triangle: the leaf and the triangle's index in the mesh.
    struct Placement {
        OctTreeNode* leaf;
        std::size_t triangle;
    };

    OctTreeNode(int level, const OctTreeBox& box, OctTrianglePool* pool);
    // Calls visit with every octant whose box the triangle overlaps, creating the missing ones.
    template <typename Visit>
    void ForEachOverlappedOctant(const OctTriangle& triangle, Visit&& visit);
    // As Insert, but only notes the leaves the triangle goes to and counts it in each.
    void Place(const OctTriangle& triangle, std::size_t index, std::vector<Placement>& placements);
    // Keeps a copy of the triangle in a level-1 node: in the node's run of slots while it has free ones.
    void Store(const OctTriangle& triangle);
    // The tree's pool; a root creates its own when first asked.
    OctTrianglePool& Pool();
    OctTreeNode* NewChild(const OctTreeBox& box);

    // What a ray query reads comes first, so that it takes few cache lines: the walk through a node
    // reads up to the box's centre, a leaf's test the triangles that follow.
    bool m_leaf;
    int m_level;
    OctTreeNode* m_children[8];
    OctTreeBox m_box;
    // The stored triangles that can be hit, ready for the ray test.
    LeafTriangles m_hittable;
    ArrayObj m_triangles;
    OctTrianglePool* m_pool;
    std::unique_ptr<OctTrianglePool> m_ownPool;
    int m_poolUsed;
    // Slots set aside for the node by a build, and how many of them are still free.
    OctTriangle* m_run;
    int m_runFree;
};

// Operations on the octree of one mesh, held through its root node.
class OctTree {
public:
    // Builds the octree over a mesh of nine floats per triangle (x, y, z of each vertex). Never null,
    // also not for an empty mesh. Trailing floats that do not make a whole triangle are not inserted;
    // a triangle with a vertex that is not finite is never hit and goes into no octant.
    static OctTreeNode* Build(std::span<const float> mesh);
    static OctTreeNode* Build(const float* mesh, std::size_t floatCount) { return Build({mesh, floatCount}); }
    // The tree depth for a mesh of that many floats: the smallest L with floats < 8^(L+1), at most 9.
    static int DepthForFloatCount(std::size_t floatCount);

    // The nearest triangle hit by the ray from p along d (d need not be of unit length; a hit at p
    // itself counts). Returns 1 and writes the hit point and the triangle's unit normal (following its
    // vertex order); otherwise returns 0 and writes nothing. A null root gives 0.
    static int Intersect(const OctTreeNode* root, const IwVector3d& p, const IwVector3d& d, IwVector3d& point,
                         IwVector3d& normal);

    using NodeCallback = std::function<void(const OctTreeBox& box, int userValue)>;
    // Calls back with the box of every leaf, depth first, children in octant order.
    static void ForEachNode(const OctTreeNode* root, const NodeCallback& callback, int userValue);

    // Releases the whole tree; null is accepted.
    static void Delete(OctTreeNode* root);
};
