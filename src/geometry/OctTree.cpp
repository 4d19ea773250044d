#include "geometry/OctTree.h"

#include "LargeArray.h"
#include "LeafVisitLog.h"
#include "OctTreeDescent.h"
#include "OctTreeLayout.h"
#include "OctTreeRay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

// Walks the octree for one ray, front to back, over its packed nodes: inside a node the ray crosses at
// most the three mid-planes, so it passes through at most four octants, found from the crossing
// parameters alone. Octants entered beyond the nearest hit are skipped.
class OctTreeWalk {
public:
    using Node = OctTreeLayout::Node;

    // The ray runs through node between the parameters enter and exit.
    static void Visit(const OctTreeLayout& layout, const Node& node, OctTreeRay& ray, double enter,
                      double exit) {
        if (node.leaf) {
            VisitLeaf(layout, node, ray);
            return;
        }
        // Worked out without branches, two axes at a time: which side of each mid-plane the ray starts
        // on and where it crosses the plane inside the node, a plane it does not cross put at infinity.
        const __m128d enterLanes = _mm_set1_pd(enter);
        const __m128d exitLanes = _mm_set1_pd(exit);
        const __m128d midLanes[2] = {_mm_loadu_pd(node.mid), _mm_load_sd(node.mid + 2)};
        unsigned upper = 0;
        unsigned crossed = 0;
        alignas(16) double crossing[4];
#pragma GCC unroll 2
        for (int pair = 0; pair < 2; ++pair) {
            const __m128d mid = midLanes[pair];
            const __m128d t = _mm_mul_pd(_mm_sub_pd(mid, ray.startLanes[pair]), ray.reciprocalLanes[pair]);
            const __m128d beyond = _mm_cmpgt_pd(t, enterLanes);
            // Rising: t <= enter; falling: t > enter; still: the start at or above the mid-plane.
            const __m128d up =
                _mm_or_pd(_mm_or_pd(_mm_and_pd(_mm_cmple_pd(t, enterLanes), ray.risingLanes[pair]),
                                    _mm_and_pd(beyond, ray.fallingLanes[pair])),
                          _mm_and_pd(_mm_cmple_pd(mid, ray.startLanes[pair]), ray.stillLanes[pair]));
            // On an axis where the box has no extent both halves are the same box: only the upper one
            // is used, and its plane is never crossed.
            const __m128d crosses =
                _mm_and_pd(_mm_and_pd(beyond, _mm_cmplt_pd(t, exitLanes)),
                           _mm_andnot_pd(FlatLanes(node.flat, pair), ray.alongLanes[pair]));
            _mm_store_pd(crossing + 2 * pair,
                         _mm_or_pd(_mm_and_pd(crosses, t), _mm_andnot_pd(crosses, _mm_set1_pd(kNever))));
            upper |= static_cast<unsigned>(_mm_movemask_pd(up)) << (2 * pair);
            crossed |= static_cast<unsigned>(_mm_movemask_pd(crosses)) << (2 * pair);
        }
        upper = (upper | node.flat) & 7u;
        // The crossed planes in the order the ray meets them, equal parameters in axis order: each
        // axis's rank among the three.
        const double c0 = crossing[0];
        const double c1 = crossing[1];
        const double c2 = crossing[2];
        int axisAt[3];
        axisAt[(c1 < c0) + (c2 < c0)] = 0;
        axisAt[(c0 <= c1) + (c2 < c1)] = 1;
        axisAt[(c0 <= c2) + (c1 <= c2)] = 2;
        const int crossings = static_cast<int>((crossed & 1u) + (crossed >> 1 & 1u) + (crossed >> 2 & 1u));
        // The octants the ray passes, in order; what they hold is fetched from memory together.
        const Node* path[4];
        path[0] = layout.Child(node, kOctant[upper]);
        for (int step = 0; step < crossings; ++step) {
            upper ^= 1u << axisAt[step];
            path[step + 1] = layout.Child(node, kOctant[upper]);
        }
        if (node.aboveLeaves) {
            // The later leaves' boxes: the first leaf fetches its own.
            for (int step = 1; step <= crossings; ++step) {
                if (path[step] != nullptr && path[step]->leaf) {
                    LeafTriangles::PrefetchBoxes(path[step]->triangles);
                }
            }
        } else {
            for (int step = 0; step <= crossings; ++step) {
                if (path[step] != nullptr && path[step]->children != 0) {
                    __builtin_prefetch(layout.Children(*path[step]));
                }
            }
        }
        double start = enter;
        for (int step = 0; step <= crossings; ++step) {
            if (ray.found && start > ray.nearest) {
                return;
            }
            const double end = step < crossings ? crossing[axisAt[step]] : exit;
            if (path[step] != nullptr) {
                if (path[step]->leaf) {
                    VisitLeaf(layout, *path[step], ray);
                } else {
                    Visit(layout, *path[step], ray, start, end);
                }
            }
            start = end;
        }
    }

private:
    // The octant of the upper halves given as bits (x bit 0, y bit 1, z bit 2). Octants 0..3 hold the
    // upper z half, 4..7 the lower; in each group (x, y) runs upper-upper, lower-upper, lower-lower,
    // upper-lower.
    static constexpr int kOctant[8] = {6, 7, 5, 4, 2, 3, 1, 0};
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    static void VisitLeaf(const OctTreeLayout& layout, const Node& leaf, OctTreeRay& ray) {
        LeafTriangles::TracePacks(ray, leaf.triangles);
        if (leaf.triangles.looseCount != 0) {
            layout.Leaf(leaf).TraceLoose(ray);
        }
    }

    // All bits set in the lanes of the axes that flat marks, for the pair of axes (x and y, or z).
    static __m128d FlatLanes(unsigned flat, int pair) {
        const unsigned bits = pair == 0 ? flat : flat >> 2;
        return _mm_castsi128_pd(_mm_set_epi64x((bits & 2u) != 0 ? -1 : 0, (bits & 1u) != 0 ? -1 : 0));
    }
};

// What the root of a tree owns for the whole tree: its other nodes, in chunks, and the packs and box
// groups of the leaves that a build filled.
class OctTreeStorage {
public:
    OctTreeStorage() = default;
    OctTreeStorage(const OctTreeStorage&) = delete;
    OctTreeStorage& operator=(const OctTreeStorage&) = delete;
    ~OctTreeStorage() {
        for (std::size_t c = 0; c < m_chunks.size(); ++c) {
            const std::size_t used = c + 1 == m_chunks.size() ? m_used : ChunkNodes(c);
            for (std::size_t i = 0; i < used; ++i) {
                Node(c, i).~OctTreeNode();
            }
        }
    }

    OctTreeNode* NewNode(int level, const OctTreeBox& box) {
        if (m_chunks.empty() || m_used == ChunkNodes(m_chunks.size() - 1)) {
            m_chunks.push_back(NewLargeArray<NodeSlot>(ChunkNodes(m_chunks.size())));
            m_used = 0;
        }
        OctTreeNode* node = new (&m_chunks.back()[m_used]) OctTreeNode(level, box, this);
        ++m_used;
        return node;
    }

    LargeArray<LeafTriangles::Pack> packs;
    LargeArray<LeafTriangles::BoxGroup> boxes;
    // The tree packed for the ray walk, made when the tree is complete.
    OctTreeLayout layout;

private:
    // Room for one node.
    struct alignas(OctTreeNode) NodeSlot {
        unsigned char bytes[sizeof(OctTreeNode)];
    };

    // Chunks grow with the tree, so that a small tree takes little memory and a large one gets its
    // nodes in huge pages.
    static std::size_t ChunkNodes(std::size_t chunk) {
        return std::size_t{256} << std::min<std::size_t>(chunk, 7);
    }

    OctTreeNode& Node(std::size_t chunk, std::size_t index) {
        return *std::launder(reinterpret_cast<OctTreeNode*>(&m_chunks[chunk][index]));
    }

    std::vector<LargeArray<NodeSlot>> m_chunks;
    std::size_t m_used = 0;
};

OctTreeNode::OctTreeNode(int level, const OctTreeBox& box) : OctTreeNode(level, box, nullptr) {}

OctTreeNode::OctTreeNode(int level, const OctTreeBox& box, OctTreeStorage* storage)
    : m_storage(storage), m_packedCount(0), m_buildIndex(0), m_box(box), m_leaf(true), m_flat(0),
      m_level(level), m_children{} {
    NoteFlatAxes();
}

void OctTreeNode::NoteFlatAxes() {
    m_flat = static_cast<std::uint8_t>((m_box.xMin == m_box.xMax ? 1u : 0u) |
                                       (m_box.yMin == m_box.yMax ? 2u : 0u) |
                                       (m_box.zMin == m_box.zMax ? 4u : 0u));
}

// The other nodes belong to the root's storage.
OctTreeNode::~OctTreeNode() = default;

template <typename Visit>
void OctTreeNode::ForEachOverlappedOctant(const Bounded& bounded, Visit&& visit) {
    HandDown();
    // A triangle with a vertex that is not finite overlaps no box.
    if (!bounded.finite) {
        return;
    }
    const OctTriangle& triangle = bounded.triangle;
    // On an axis where the box has no extent both halves are the same box: only the upper one is used.
    const bool flat[3] = {(m_flat & 1u) != 0, (m_flat & 2u) != 0, (m_flat & 4u) != 0};
    // The triangle's bounds settle most octants before the exact overlap test: an octant they clearly
    // miss is skipped, one that clearly holds them is entered. The allowance is far wider than that
    // test's rounding margin, so both answers are the ones it would give.
    const double low[3] = {m_box.xMin, m_box.yMin, m_box.zMin};
    const double high[3] = {m_box.xMax, m_box.yMax, m_box.zMax};
    const double mid[3] = {(low[0] + high[0]) / 2.0, (low[1] + high[1]) / 2.0, (low[2] + high[2]) / 2.0};
    const double allowance = 1e-6 * ((high[0] - low[0]) + (high[1] - low[1]) + (high[2] - low[2]) +
                                     std::max({std::fabs(mid[0]), std::fabs(mid[1]), std::fabs(mid[2])}));
    // The octants the triangle may reach, and those it lies well inside, as bit sets over the octant
    // numbers: per axis the octants of its upper half are kUpper[axis], of its lower half ~kUpper[axis].
    static constexpr unsigned kUpper[3] = {0x99, 0x33, 0x0F};
    unsigned reached = 0xFF;
    unsigned inside = 0xFF;
    for (int i = 0; i < 3; ++i) {
        const double first = bounded.first[i];
        const double last = bounded.last[i];
        const unsigned upper = kUpper[i];
        const unsigned lower = ~kUpper[i] & 0xFFu;
        // Bitwise rather than short-circuit: no branch to mispredict.
        const bool reachesUpper = !(last < mid[i] - allowance);
        const bool reachesLower = !flat[i] & !(first > mid[i] + allowance);
        reached &= (reachesUpper ? upper : 0u) | (reachesLower ? lower : 0u);
        const bool insideUpper = (first > mid[i] + allowance) & (last < high[i] - allowance);
        const bool insideLower = (first > low[i] + allowance) & (last < mid[i] - allowance);
        inside &= (insideUpper ? upper : 0u) | (insideLower ? lower : 0u);
    }
    for (unsigned octants = reached; octants != 0; octants &= octants - 1) {
        const int octant = std::countr_zero(octants);
        if ((inside >> octant & 1u) != 0) {
            if (m_children[octant] == nullptr) {
                OctTreeBox box = m_box;
                box.MakeOctant(octant);
                m_children[octant] = NewChild(box);
            }
        } else {
            // An existing child holds the octant's box already.
            OctTreeBox made;
            if (m_children[octant] == nullptr) {
                made = m_box;
                made.MakeOctant(octant);
            }
            const OctTreeBox& box = m_children[octant] != nullptr ? m_children[octant]->m_box : made;
            // A vertex in the box settles it; otherwise the exact test.
            if (!box.Contains(triangle.v0) && !box.Contains(triangle.v1) && !box.Contains(triangle.v2) &&
                !TriangleOverlapsBox(triangle, box)) {
                continue;
            }
            if (m_children[octant] == nullptr) {
                m_children[octant] = NewChild(box);
            }
        }
        visit(*m_children[octant]);
    }
}

void OctTreeNode::Insert(const OctTriangle& triangle) {
    if (m_level == 1) {
        Store(triangle);
    } else if (m_level > 1) {
        Subdivide(triangle);
    }
}

void OctTreeNode::Store(const OctTriangle& triangle) {
    if (m_storage != nullptr) {
        m_storage->layout.Clear();
    }
    m_hittable.Add(triangle);
}

template <typename AtLeaf>
void OctTreeNode::ForEachLeafOf(const Bounded& triangle, AtLeaf&& atLeaf) {
    if (m_level == 1) {
        atLeaf(*this);
    } else if (m_level > 1) {
        ForEachOverlappedOctant(triangle, [&](OctTreeNode& child) { child.ForEachLeafOf(triangle, atLeaf); });
    }
}

template <typename AtLeaf>
void OctTreeNode::ForEachLeafOf(const OctTriangle& triangle, AtLeaf&& atLeaf) {
    ForEachLeafOf(Bounded(triangle), atLeaf);
}

template <typename Visit>
void OctTreeNode::ForEachLeaf(Visit&& visit) {
    if (m_leaf) {
        visit(*this);
    }
    for (OctTreeNode* child : m_children) {
        if (child != nullptr) {
            child->ForEachLeaf(visit);
        }
    }
}

void OctTreeNode::Subdivide(const OctTriangle& triangle) {
    ForEachOverlappedOctant(Bounded(triangle), [&triangle](OctTreeNode& child) { child.Insert(triangle); });
}

OctTreeStorage& OctTreeNode::Storage() {
    if (m_storage == nullptr) {
        m_ownStorage = std::make_unique<OctTreeStorage>();
        m_storage = m_ownStorage.get();
    }
    return *m_storage;
}

OctTreeNode* OctTreeNode::NewChild(const OctTreeBox& box) {
    OctTreeStorage& storage = Storage();
    storage.layout.Clear();
    return storage.NewNode(m_level - 1, box);
}

void OctTreeNode::HandDown() {
    if (m_leaf && m_storage != nullptr) {
        m_storage->layout.Clear();
    }
    m_leaf = false;
}

int OctTreeNode::Intersect(const IwVector3d& p, const IwVector3d& d, IwVector3d& point,
                           IwVector3d& normal) const {
    OctTreeRay ray(p, d, m_box);
    double enter = 0.0;
    double exit = 0.0;
    if (!ray.Crosses(m_box, enter, exit)) {
        return 0;
    }
    if (m_storage != nullptr && m_storage->layout.Source() == this) {
        const OctTreeLayout& layout = m_storage->layout;
        OctTreeWalk::Visit(layout, layout.Top(), ray, enter, exit);
    } else {
        // Changed since it was last grouped, or a part of a tree.
        OctTreeLayout layout;
        layout.Make(*this);
        OctTreeWalk::Visit(layout, layout.Top(), ray, enter, exit);
    }
    if (!ray.found) {
        return 0;
    }
    point = p + d * ray.nearest;
    normal = ray.normal;
    normal.Unitize();
    return 1;
}

void OctTreeNode::GroupLeafTriangles() {
    ForEachLeaf([](OctTreeNode& leaf) { leaf.m_hittable.Group(leaf.m_box); });
    Storage().layout.Make(*this);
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
    // Starts from the empty box's extents, as a union of one-point boxes would.
    const OctTreeBox empty;
    double low[3] = {empty.xMin, empty.yMin, empty.zMin};
    double high[3] = {empty.xMax, empty.yMax, empty.zMax};
    bool any = false;
    const std::size_t vertexCount = mesh.size() / 3;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const double p[3] = {mesh[3 * v], mesh[3 * v + 1], mesh[3 * v + 2]};
        // A damaged vertex (infinite or not a number) must not stretch the box; its triangle is never stored.
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
        any = true;
    }
    const OctTreeBox box = any ? OctTreeBox(low[0], high[0], low[1], high[1], low[2], high[2]) : empty;
    auto* root = new OctTreeNode(depth, box);
    OctTreeDescent descent(*root);
    const std::size_t triangleCount = mesh.size() / 9;
    const auto triangleAt = [&mesh](std::size_t t) {
        const float* f = mesh.data() + 9 * t;
        return OctTriangle{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
    };
    // Two passes over the mesh. The first makes the nodes, counts each leaf's packed triangles and logs
    // the leaves each triangle reached; then every leaf gets its run of packs, all from one allocation,
    // and the second copies each triangle into the leaves the log names, without descending again. The
    // leaves are walked once, in the order their packs follow; the log is given back before they are
    // sealed.
    OctTreeStorage& storage = root->Storage();
    std::vector<OctTreeNode*> leaves;
    {
        // Room for two words a triangle at a time, about what a body's mesh needs in all: one block, in
        // huge pages for a large mesh.
        LeafVisitLog log(std::max<std::size_t>(triangleCount * 2, 4096));
        std::uint32_t reached = 0;
        for (std::size_t t = 0; t < triangleCount; ++t) {
            const OctTriangle triangle = triangleAt(t);
            if (LeafTriangles::Degenerate(triangle)) {
                log.SkipTriangle();
                continue;
            }
            descent.ForEachLeafOf(triangle, [&](OctTreeNode& leaf) {
                if (leaf.m_packedCount++ == 0) {
                    leaf.m_buildIndex = reached++;
                }
                log.Add(leaf.m_buildIndex);
            });
            log.EndTriangle();
        }
        leaves.reserve(reached);
        std::size_t packCount = 0;
        std::size_t groupCount = 0;
        root->ForEachLeaf([&](OctTreeNode& leaf) {
            leaves.push_back(&leaf);
            const std::size_t packs = LeafTriangles::PacksFor(static_cast<std::size_t>(leaf.m_packedCount));
            packCount += packs;
            groupCount += LeafTriangles::GroupsFor(packs);
        });
        storage.packs = NewLargeArray<LeafTriangles::Pack>(packCount);
        storage.boxes = NewLargeArray<LeafTriangles::BoxGroup>(groupCount);
        // Each reached leaf's next free slot, counted in triangles from the first pack.
        std::vector<std::size_t> nextSlot(reached);
        std::size_t pack = 0;
        std::size_t group = 0;
        for (OctTreeNode* leaf : leaves) {
            const std::size_t packs = LeafTriangles::PacksFor(static_cast<std::size_t>(leaf->m_packedCount));
            leaf->m_hittable.Attach(storage.packs.get() + pack, storage.boxes.get() + group,
                                    leaf->m_packedCount);
            if (leaf->m_packedCount != 0) {
                nextSlot[leaf->m_buildIndex] = pack * LeafTriangles::kPackTriangles;
            }
            pack += packs;
            group += LeafTriangles::GroupsFor(packs);
        }
        LeafTriangles::Pack* const packs = storage.packs.get();
        for (std::size_t t = 0; t < triangleCount; ++t) {
            LeafTriangles::Corners corners;
            std::memcpy(corners.v, mesh.data() + 9 * t, sizeof(corners.v));
            const bool logged = log.Replay(
                [&](std::uint32_t leaf) { LeafTriangles::WriteCorners(packs, nextSlot[leaf]++, corners); });
            if (!logged) {
                const OctTriangle triangle = triangleAt(t);
                descent.ForEachLeafOf(triangle,
                                      [&triangle](OctTreeNode& leaf) { leaf.m_hittable.Add(triangle); });
            }
        }
    }
    for (OctTreeNode* leaf : leaves) {
        leaf->m_hittable.Seal(leaf->m_box);
        leaf->m_packedCount = 0;
    }
    storage.layout.Make(*root);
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
