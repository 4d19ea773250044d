#include "OctTreeDescent.h"

#include <cmath>

namespace {

// The octant of the upper halves given as bits (x bit 0, y bit 1, z bit 2); see OctTreeBox::MakeOctant.
constexpr int kOctant[8] = {6, 7, 5, 4, 2, 3, 1, 0};

} // namespace

OctTreeDescent::OctTreeDescent(OctTreeNode& root) : m_root(root) {
    const int halvings = root.m_level - 1;
    const OctTreeBox& box = root.m_box;
    if (halvings < 1 || halvings > 8 || !(box.xMin <= box.xMax)) {
        return;
    }
    m_cells = 1 << halvings;
    double extent = 0.0;
    double reach = 0.0;
    bool finite = true;
    for (int axis = 0; axis < 3; ++axis) {
        const double low = box.Min(axis);
        const double high = box.Max(axis);
        std::vector<double>& bounds = m_bounds[static_cast<std::size_t>(axis)];
        bounds.assign(static_cast<std::size_t>(m_cells) + 1, low);
        bounds.back() = high;
        // As OctTreeBox::MakeOctant halves a box: the mid-point of its two bounds, level by level.
        for (int step = m_cells; step > 1; step /= 2) {
            for (int j = 0; j < m_cells; j += step) {
                bounds[static_cast<std::size_t>(j + step / 2)] =
                    (bounds[static_cast<std::size_t>(j)] + bounds[static_cast<std::size_t>(j + step)]) / 2.0;
            }
        }
        m_flat[static_cast<std::size_t>(axis)] = low == high;
        m_scale[static_cast<std::size_t>(axis)] = high > low ? m_cells / (high - low) : 0.0;
        finite = finite && std::isfinite(m_scale[static_cast<std::size_t>(axis)]);
        extent += high - low;
        reach = std::max({reach, std::fabs(low), std::fabs(high)});
    }
    // A node's allowance is 1e-6 times its extents and its largest mid-point coordinate, both within
    // the root's extents and reach.
    m_clearance = 2e-6 * (extent + reach);
    m_usable = finite && std::isnormal(m_clearance);
}

int OctTreeDescent::Cell(int axis, double value) const {
    const std::vector<double>& bounds = m_bounds[static_cast<std::size_t>(axis)];
    const double estimate = (value - bounds[0]) * m_scale[static_cast<std::size_t>(axis)];
    int cell = estimate <= 0.0 ? 0 : (estimate >= m_cells - 1 ? m_cells - 1 : static_cast<int>(estimate));
    while (cell > 0 && bounds[static_cast<std::size_t>(cell)] > value) {
        --cell;
    }
    while (cell < m_cells - 1 && bounds[static_cast<std::size_t>(cell) + 1] <= value) {
        ++cell;
    }
    return cell;
}

OctTreeNode& OctTreeDescent::Start(const OctTreeNode::Bounded& triangle) {
    // The cells of the triangle's bounds widened by the clearance: every mid-plane between them is
    // further than any allowance from the triangle, on the same side for both ends.
    std::array<int, 3> low{};
    std::array<int, 3> high{};
    for (int axis = 0; axis < 3; ++axis) {
        const std::size_t a = static_cast<std::size_t>(axis);
        if (m_flat[a]) {
            // Both halves are the same box: the descent takes the upper one.
            low[a] = m_cells - 1;
            high[a] = m_cells - 1;
        } else {
            low[a] = Cell(axis, triangle.first[a] - m_clearance);
            high[a] = Cell(axis, triangle.last[a] + m_clearance);
        }
    }
    const int rootLevel = m_root.m_level;
    int level = 1;
    while (level < rootLevel &&
           ((low[0] ^ high[0]) | (low[1] ^ high[1]) | (low[2] ^ high[2])) >> (level - 1) != 0) {
        ++level;
    }
    if (level == rootLevel) {
        return m_root;
    }
    const std::array<int, 3> cell = {low[0] >> (level - 1), low[1] >> (level - 1), low[2] >> (level - 1)};
    if (m_last != nullptr && level == m_lastLevel && cell == m_lastCell) {
        return *m_last;
    }
    OctTreeNode* node = &m_root;
    for (int bit = rootLevel - 2; bit >= level - 1; --bit) {
        const int upper = (low[0] >> bit & 1) | (low[1] >> bit & 1) << 1 | (low[2] >> bit & 1) << 2;
        const int octant = kOctant[upper];
        node->HandDown();
        if (node->m_children[octant] == nullptr) {
            OctTreeBox box = node->m_box;
            box.MakeOctant(octant);
            node->m_children[octant] = node->NewChild(box);
        }
        node = node->m_children[octant];
    }
    m_last = node;
    m_lastLevel = level;
    m_lastCell = cell;
    return *node;
}
