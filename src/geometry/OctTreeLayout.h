#pragma once

#include "geometry/OctTree.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The nodes of a complete octree packed for the ray walk: 32 bytes a node, each node's children side by
// side in octant order, so that a walk reads a few cache lines where the tree's own nodes take several
// each. Made from the tree and pointing into it; a tree that changes leaves it stale.
class OctTreeLayout {
public:
    struct alignas(32) Node {
        union {
            // An inner node: the centre of its box.
            double mid[3];
            // A leaf: what its ray test reads first.
            LeafTriangles::Packed triangles;
        };
        // An inner node: where its first child is, and a bit for each octant that has one. A leaf:
        // its number among the leaves.
        std::uint32_t firstChild;
        std::uint8_t children;
        // Bit i set when the box has no extent on axis i.
        std::uint8_t flat;
        bool leaf;
        // An inner node whose children are leaves.
        bool aboveLeaves;
    };

    // Packs the tree below root.
    void Make(const OctTreeNode& root);
    void Clear();
    // The tree it was made from; null when none or stale.
    const OctTreeNode* Source() const { return m_source; }

    const Node& Top() const { return m_nodes.front(); }
    // Null when the octant has no child.
    const Node* Child(const Node& node, int octant) const {
        const unsigned below = node.children & ((1u << octant) - 1u);
        return (node.children >> octant & 1u) != 0 ? &m_nodes[node.firstChild + kBitsSet[below]] : nullptr;
    }

    // The leaf's triangles themselves.
    const LeafTriangles& Leaf(const Node& leaf) const { return *m_leaves[leaf.firstChild]; }
    // The children of an inner node that has any.
    const Node* Children(const Node& node) const { return &m_nodes[node.firstChild]; }

private:
    // The number of bits set in each byte value (the build assumes no population count instruction).
    static constexpr std::array<std::uint8_t, 256> kBitsSet = [] {
        std::array<std::uint8_t, 256> table{};
        for (std::size_t i = 1; i < table.size(); ++i) {
            table[i] = static_cast<std::uint8_t>(table[i / 2] + (i & 1u));
        }
        return table;
    }();

    // The nodes and the leaves of the tree below node, node included.
    static void Count(const OctTreeNode& node, std::size_t& nodes, std::size_t& leaves);
    void Place(std::size_t index, const OctTreeNode& node);

    std::vector<Node> m_nodes;
    std::vector<const LeafTriangles*> m_leaves;
    const OctTreeNode* m_source = nullptr;
};
