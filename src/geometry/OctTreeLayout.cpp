#include "OctTreeLayout.h"

void OctTreeLayout::Make(const OctTreeNode& root) {
    // Room for exactly the tree: a large tree's packing would otherwise take up to twice its size.
    std::size_t nodes = 0;
    std::size_t leaves = 0;
    Count(root, nodes, leaves);
    m_nodes.clear();
    m_leaves.clear();
    m_nodes.reserve(nodes);
    m_leaves.reserve(leaves);
    m_nodes.emplace_back();
    Place(0, root);
    m_source = &root;
}

void OctTreeLayout::Clear() {
    m_nodes.clear();
    m_leaves.clear();
    m_source = nullptr;
}

void OctTreeLayout::Count(const OctTreeNode& node, std::size_t& nodes, std::size_t& leaves) {
    ++nodes;
    if (node.m_leaf) {
        ++leaves;
        return;
    }
    for (const OctTreeNode* child : node.m_children) {
        if (child != nullptr) {
            Count(*child, nodes, leaves);
        }
    }
}

void OctTreeLayout::Place(std::size_t index, const OctTreeNode& node) {
    Node packed{};
    packed.flat = node.m_flat;
    packed.aboveLeaves = node.m_level == 2;
    if (node.m_leaf) {
        packed.leaf = true;
        packed.triangles = node.m_hittable.ForTrace();
        packed.firstChild = static_cast<std::uint32_t>(m_leaves.size());
        m_leaves.push_back(&node.m_hittable);
        m_nodes[index] = packed;
        return;
    }
    packed.mid[0] = node.m_box.xCentre;
    packed.mid[1] = node.m_box.yCentre;
    packed.mid[2] = node.m_box.zCentre;
    int count = 0;
    for (int octant = 0; octant < 8; ++octant) {
        if (node.m_children[octant] != nullptr) {
            packed.children = static_cast<std::uint8_t>(packed.children | 1u << octant);
            ++count;
        }
    }
    const std::size_t first = m_nodes.size();
    packed.firstChild = static_cast<std::uint32_t>(first);
    m_nodes[index] = packed;
    m_nodes.resize(first + static_cast<std::size_t>(count));
    std::size_t next = first;
    for (const OctTreeNode* child : node.m_children) {
        if (child != nullptr) {
            Place(next++, *child);
        }
    }
}
