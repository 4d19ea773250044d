#pragma once

#include "LeafTriangles.h"
#include "OctPrimitives.h"
#include "OctTreeBox.h"
#include "kit/IwVector3d.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CArchive;

class OctTreeStorage;

// One node of the triangle octree. Triangles are stored only in nodes of level 1; a node of a higher
// level hands each triangle to the octants it overlaps, creating them on demand. A built tree keeps its
// nodes and its leaves' triangles in storage that the root owns, the triangles in single precision
// packs (a mesh of floats loses nothing) beside the few that need double precision.
class OctTreeNode {
public:
    OctTreeNode(int level, const OctTreeBox& box);
    ~OctTreeNode();
    OctTreeNode(const OctTreeNode&) = delete;
    OctTreeNode& operator=(const OctTreeNode&) = delete;

    // Level 1 stores the triangle, a higher level subdivides, level 0 or below drops it.
    void Insert(const OctTriangle& triangle);
    // Hands the triangle to every octant whose box it overlaps.
    void Subdivide(const OctTriangle& triangle);
    // Groups every leaf's triangles and packs the tree's nodes for faster ray queries; Build does this.
    // Triangles inserted later are found all the same, only more slowly until the next grouping.
    void GroupLeafTriangles();
    // Writes the node with its subtree (storing archive), or reads one into this node, which must hold
    // no triangles and no children yet (loading archive). A damaged record throws CArchiveException.
    void Serialize(CArchive& archive);
    // The nearest hit at or in front of p along d within this node's subtree; see OctTree::Intersect.
    int Intersect(const IwVector3d& p, const IwVector3d& d, IwVector3d& point, IwVector3d& normal) const;

    int Level() const { return m_level; }
    bool IsLeaf() const { return m_leaf; }
    const OctTreeBox& Box() const { return m_box; }
    // Null when the octant has received no triangle.
    const OctTreeNode* Child(int octant) const { return m_children[octant]; }
    // The triangles the node stores, degenerate and damaged ones included.
    int TriangleCount() const { return m_hittable.Count(); }
    // Writes stored triangle index (0 .. TriangleCount() - 1); false for another index.
    bool TriangleAt(int index, OctTriangle& triangle) const { return m_hittable.At(index, triangle); }

private:
    friend class OctTreeWalk;
    friend class OctTreeDescent;
    friend class OctTreeLayout;
    friend class OctTree;
    friend class OctTreeStorage;

    // A triangle with its bounds, worked out once for a whole descent.
    struct Bounded;

    OctTreeNode(int level, const OctTreeBox& box, OctTreeStorage* storage);
    // Calls visit with every octant whose box the triangle overlaps, creating the missing ones.
    template <typename Visit>
    void ForEachOverlappedOctant(const Bounded& triangle, Visit&& visit);
    // Calls atLeaf with every node of level 1 that Insert would store the triangle in.
    template <typename AtLeaf>
    void ForEachLeafOf(const OctTriangle& triangle, AtLeaf&& atLeaf);
    template <typename AtLeaf>
    void ForEachLeafOf(const Bounded& triangle, AtLeaf&& atLeaf);
    // Calls visit with every leaf of the subtree, depth first.
    template <typename Visit>
    void ForEachLeaf(Visit&& visit);
    // Keeps the triangle in a node of level 1.
    void Store(const OctTriangle& triangle);
    // The tree's storage; a root creates its own when first asked.
    OctTreeStorage& Storage();
    OctTreeNode* NewChild(const OctTreeBox& box);
    // Clears the leaf flag as the node hands a triangle down.
    void HandDown();

    OctTreeStorage* m_storage;
    // During a build: the number of packed triangles the leaf receives, and the leaf's number in the
    // order the build first reached the leaves.
    int m_packedCount;
    std::uint32_t m_buildIndex;
    OctTreeBox m_box;
    bool m_leaf;
    // Bit i set when the box has no extent on axis i.
    std::uint8_t m_flat;
    int m_level;
    OctTreeNode* m_children[8];
    // The stored triangles, ready for the ray test.
    LeafTriangles m_hittable;
    std::unique_ptr<OctTreeStorage> m_ownStorage;

    // Sets m_flat from the box.
    void NoteFlatAxes();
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
