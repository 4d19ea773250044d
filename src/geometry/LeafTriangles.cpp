#include "geometry/LeafTriangles.h"

#include "OctTreeRay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>

namespace {

// Interleaves the low 10 bits of three coordinates (Morton order).
std::uint32_t Spread(std::uint32_t v) {
    v &= 0x3FF;
    v = (v | (v << 16)) & 0x030000FF;
    v = (v | (v << 8)) & 0x0300F00F;
    v = (v | (v << 4)) & 0x030C30C3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

float FloatBelow(double v) {
    const float f = static_cast<float>(v);
    return f > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float FloatAbove(double v) {
    const float f = static_cast<float>(v);
    return f < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

bool HoldsExactly(const IwVector3d& v) {
    return static_cast<double>(static_cast<float>(v.x)) == v.x &&
           static_cast<double>(static_cast<float>(v.y)) == v.y &&
           static_cast<double>(static_cast<float>(v.z)) == v.z;
}

// Below this squared sine between two edges the exact test's own rounding can reach past the prefilter's
// bound; such slivers always get the exact test.
constexpr double kSliverSine2 = 1e-6;
// Below this the prefilter's bound would be lost in the rounding of tiny floats.
constexpr double kSmallestFilterEdge = 1e-15;

// RayTriangleDistance for a triangle that is not degenerate, step for step the same arithmetic, so that
// it gives the same answers; it stops early once the hit cannot be nearer than nearest. On a nearer hit
// it lowers nearest and writes the unscaled normal.
inline bool NearerHit(const OctTreeRay& ray, const IwVector3d& v0, const IwVector3d& v1, const IwVector3d& v2,
                      double& nearest, IwVector3d& normal) {
    const IwVector3d u = v1 - v0;
    const IwVector3d v = v2 - v0;
    const IwVector3d n = u.Cross(v);
    const IwVector3d w0 = ray.origin - v0;
    const double a = n.Dot(w0);
    const double b = n.Dot(ray.direction);
    if (b == 0.0 || b * b < kRayParallelCosine * kRayParallelCosine * n.Dot(n) * ray.directionLengthSquared) {
        return false;
    }
    const double r = -a / b;
    if (!(r >= 0.0 && r < nearest)) {
        return false;
    }
    if (!PointInTriangle(ray.origin + ray.direction * r, v0, u, v, u.Dot(u), v.Dot(v))) {
        return false;
    }
    nearest = r;
    normal = n;
    return true;
}

} // namespace

bool LeafTriangles::Degenerate(const OctTriangle& triangle) {
    const IwVector3d u = triangle.v1 - triangle.v0;
    const IwVector3d v = triangle.v2 - triangle.v0;
    const double nn = u.Cross(v).LengthSquared();
    return nn <= kTriangleDegenerate * u.Dot(u) * v.Dot(v) || !std::isfinite(nn);
}

bool LeafTriangles::Packable(const OctTriangle& triangle) {
    return HoldsExactly(triangle.v0) && HoldsExactly(triangle.v1) && HoldsExactly(triangle.v2) &&
           !Degenerate(triangle);
}

LeafTriangles::LeafTriangles() = default;
LeafTriangles::~LeafTriangles() = default;

LeafTriangles::Extra& LeafTriangles::Extras() {
    if (!m_extra) {
        m_extra = std::make_unique<Extra>();
    }
    return *m_extra;
}

void LeafTriangles::Add(const OctTriangle& triangle) {
    if (Degenerate(triangle)) {
        Extras().degenerate.push_back(triangle);
        return;
    }
    Extras().loose.push_back(triangle);
    ++m_looseCount;
}

void LeafTriangles::Attach(Pack* packs, BoxGroup* boxes, int count) {
    m_packs = packs;
    m_boxes = boxes;
    m_packed = count;
}

// Until Seal the packs hold the written corners one after the other: a pack has room for exactly
// kPackTriangles of them.
static_assert(sizeof(LeafTriangles::Pack) == LeafTriangles::kPackTriangles * sizeof(LeafTriangles::Corners));

void LeafTriangles::WriteCorners(Pack* packs, std::size_t slot, const Corners& corners) {
    std::memcpy(reinterpret_cast<unsigned char*>(packs) + slot * sizeof(Corners), corners.v, sizeof(Corners));
}

LeafTriangles::Corners LeafTriangles::PackedCorners(int index) const {
    const Pack& pack = m_packs[index / kPackTriangles];
    const int lane = index % kPackTriangles;
    Corners corners;
    for (int k = 0; k < 9; ++k) {
        corners.v[k] = pack.v[k][lane];
    }
    return corners;
}

namespace {

// Scratch space kept from leaf to leaf: a build groups thousands of leaves.
std::vector<LeafTriangles::Corners>& Scratch() {
    thread_local std::vector<LeafTriangles::Corners> corners;
    corners.clear();
    return corners;
}

} // namespace

void LeafTriangles::Seal(const OctTreeBox& leafBox) {
    if (m_packed == 0) {
        return;
    }
    std::vector<Corners>& corners = Scratch();
    corners.resize(static_cast<std::size_t>(m_packed));
    std::memcpy(corners.data(), m_packs, corners.size() * sizeof(Corners));
    PackCorners(corners, m_packs, m_boxes, leafBox);
}

void LeafTriangles::Group(const OctTreeBox& leafBox) {
    std::vector<Corners>& corners = Scratch();
    for (int i = 0; i < m_packed; ++i) {
        corners.push_back(PackedCorners(i));
    }
    std::vector<OctTriangle> wide;
    if (m_extra) {
        for (const OctTriangle& t : m_extra->loose) {
            if (!Packable(t)) {
                wide.push_back(t);
                continue;
            }
            Corners c;
            int i = 0;
            for (const IwVector3d* v : {&t.v0, &t.v1, &t.v2}) {
                c.v[i++] = static_cast<float>(v->x);
                c.v[i++] = static_cast<float>(v->y);
                c.v[i++] = static_cast<float>(v->z);
            }
            corners.push_back(c);
        }
    }
    if (static_cast<int>(corners.size()) == m_packed &&
        wide.size() == static_cast<std::size_t>(m_looseCount)) {
        return; // nothing added since the leaf was packed
    }
    Extra& extra = Extras();
    const std::size_t packCount = PacksFor(corners.size());
    std::vector<Pack> packs(packCount);
    std::vector<BoxGroup> boxes(GroupsFor(packCount));
    m_packed = static_cast<int>(corners.size());
    PackCorners(corners, packs.data(), boxes.data(), leafBox);
    extra.packs = std::move(packs);
    extra.boxes = std::move(boxes);
    extra.loose = std::move(wide);
    m_packs = extra.packs.data();
    m_boxes = extra.boxes.data();
    m_looseCount = static_cast<int>(extra.loose.size());
}

int LeafTriangles::Count() const {
    return m_packed + (m_extra ? static_cast<int>(m_extra->loose.size() + m_extra->degenerate.size()) : 0);
}

bool LeafTriangles::At(int index, OctTriangle& triangle) const {
    if (index < 0 || index >= Count()) {
        return false;
    }
    if (index < m_packed) {
        const Corners c = PackedCorners(index);
        triangle = {{c.v[0], c.v[1], c.v[2]}, {c.v[3], c.v[4], c.v[5]}, {c.v[6], c.v[7], c.v[8]}};
        return true;
    }
    index -= m_packed;
    const std::size_t loose = m_extra->loose.size();
    triangle = static_cast<std::size_t>(index) < loose
                   ? m_extra->loose[static_cast<std::size_t>(index)]
                   : m_extra->degenerate[static_cast<std::size_t>(index) - loose];
    return true;
}

void LeafTriangles::PackCorners(std::vector<Corners>& corners, Pack* packs, BoxGroup* boxes,
                                const OctTreeBox& leafBox) {
    if (corners.empty()) {
        return;
    }
    // Each triangle's centroid, then its place along the curve through the centroids' bounds.
    thread_local std::vector<IwVector3d> centroids;
    centroids.resize(corners.size());
    for (std::size_t t = 0; t < corners.size(); ++t) {
        const float* v = corners[t].v;
        for (int i = 0; i < 3; ++i) {
            centroids[t][i] = (static_cast<double>(v[i]) + v[3 + i] + v[6 + i]) * (1.0 / 3.0);
        }
    }
    double low[3] = {centroids[0].x, centroids[0].y, centroids[0].z};
    double high[3] = {low[0], low[1], low[2]};
    for (const IwVector3d& c : centroids) {
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], c[i]);
            high[i] = std::max(high[i], c[i]);
        }
    }
    // The curve position in the upper half, the triangle's index in the lower: sorted, equal positions
    // keep the triangles' order.
    thread_local std::vector<std::uint64_t> order;
    order.resize(corners.size());
    for (std::size_t t = 0; t < corners.size(); ++t) {
        std::uint32_t code = 0;
        for (int i = 0; i < 3; ++i) {
            const double span = high[i] - low[i];
            const double f = span > 0.0 ? std::clamp((centroids[t][i] - low[i]) / span, 0.0, 1.0) : 0.0;
            code |= Spread(static_cast<std::uint32_t>(f * 1023.0)) << i;
        }
        order[t] = std::uint64_t{code} << 32 | t;
    }
    std::sort(order.begin(), order.end());
    thread_local std::vector<Corners> sorted;
    sorted.resize(corners.size());
    for (std::size_t t = 0; t < corners.size(); ++t) {
        sorted[t] = corners[static_cast<std::size_t>(order[t] & 0xFFFFFFFFu)];
    }

    // Runs of kPackTriangles along the curve. Only hits inside the leaf need to be found here: one
    // outside lies in another leaf that holds the same triangle and that the ray passes first.
    const double margin = OctTreeRay::RoundingMargin(leafBox);
    const int count = static_cast<int>(sorted.size());
    for (int begin = 0, pack = 0; begin < count; begin += kPackTriangles, ++pack) {
        const int inPack = std::min(kPackTriangles, count - begin);
        float lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = sorted[static_cast<std::size_t>(begin)].v[i];
            hi[i] = lo[i];
        }
        for (int t = begin; t < begin + inPack; ++t) {
            for (int k = 0; k < 9; ++k) {
                lo[k % 3] = std::min(lo[k % 3], sorted[static_cast<std::size_t>(t)].v[k]);
                hi[k % 3] = std::max(hi[k % 3], sorted[static_cast<std::size_t>(t)].v[k]);
            }
        }
        BoxGroup& group = boxes[pack / kGroupPacks];
        const int lane = pack % kGroupPacks;
        for (int i = 0; i < 3; ++i) {
            group.bounds[i][lane] = FloatBelow(std::max<double>(lo[i], leafBox.Min(i)) - margin);
            group.bounds[3 + i][lane] = FloatAbove(std::min<double>(hi[i], leafBox.Max(i)) + margin);
        }
        float reach = 0.0f;
        float edge = 0.0f;
        packs[pack] = MakePack(&sorted[static_cast<std::size_t>(begin)], inPack, reach, edge);
        group.reach = lane == 0 ? reach : std::max(group.reach, reach);
        group.edge = lane == 0 ? edge : std::max(group.edge, edge);
    }
}

LeafTriangles::Pack LeafTriangles::MakePack(const Corners* corners, int count, float& packReach,
                                            float& packEdge) {
    Pack pack{};
    double reach = 0.0;
    double edge = 0.0;
    bool sliver = false;
    for (int lane = 0; lane < kPackTriangles; ++lane) {
        // Lanes past the count repeat the first triangle; Candidates never reports them.
        const Corners& c = corners[lane < count ? lane : 0];
        for (int k = 0; k < 9; ++k) {
            pack.v[k][lane] = c.v[k];
        }
        if (lane >= count) {
            continue;
        }
        IwVector3d v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = IwVector3d(c.v[3 * k], c.v[3 * k + 1], c.v[3 * k + 2]);
            reach = std::max({reach, std::fabs(v[k].x), std::fabs(v[k].y), std::fabs(v[k].z)});
        }
        for (int k = 0; k < 3; ++k) {
            const IwVector3d e = v[(k + 1) % 3] - v[k];
            edge = std::max({edge, std::fabs(e.x), std::fabs(e.y), std::fabs(e.z)});
        }
        const IwVector3d u = v[1] - v[0];
        const IwVector3d w = v[2] - v[0];
        sliver = sliver || u.Cross(w).LengthSquared() < kSliverSine2 * u.Dot(u) * w.Dot(w);
    }
    packReach = FloatAbove(reach);
    packEdge = sliver ? std::numeric_limits<float>::infinity() : FloatAbove(edge);
    return pack;
}

// Rules out a triangle when the ray's line clearly passes outside one of its edges and inside another.
// For the edge from vertex a along e the line's side is the sign of (a - origin) . (direction x e). In
// single precision, with the direction scaled to a largest component of 1, every coordinate of
// a - origin within S = 2 |origin| + reach and of e within E = edge, each of the three values is off by
// less than 50 u S E (u = 2^-24, float rounding). The exact test in double precision accepts only
// points within a far smaller distance of the triangle (its rounding is about 2^-50 S E in these
// units, slivers aside, which never pass through here), so a tolerance of 256 u S E never rules out a
// triangle that the exact test would hit.
unsigned LeafTriangles::Candidates(const OctTreeRay& ray, const Pack& pack, int count,
                                   const BoxGroup& group) {
    const unsigned all = (1u << count) - 1u;
    const double reach = 2.0 * ray.originReach + group.reach;
    if (!ray.filterUsable || !(reach < OctTreeRay::kFilterReach) || !(group.edge > kSmallestFilterEdge)) {
        return all;
    }
    // The four lanes side by side, which the compiler turns into vector instructions.
    using Lanes = float __attribute__((vector_size(sizeof(float) * kPackTriangles)));
    using Mask = std::int32_t __attribute__((vector_size(sizeof(float) * kPackTriangles)));
    const auto load = [&pack](int k) {
        Lanes lanes;
        std::memcpy(&lanes, pack.v[k], sizeof(lanes));
        return lanes;
    };
    const float tolerance = static_cast<float>(0x1p-16 * reach * group.edge);
    const float dx = ray.filterDirection[0], dy = ray.filterDirection[1], dz = ray.filterDirection[2];
    const Lanes v[9] = {load(0), load(1), load(2), load(3), load(4), load(5), load(6), load(7), load(8)};
    Mask negative{};
    Mask positive{};
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const int next = k == 2 ? 0 : k + 1;
        const Lanes ax = v[3 * k] - ray.filterOrigin[0];
        const Lanes ay = v[3 * k + 1] - ray.filterOrigin[1];
        const Lanes az = v[3 * k + 2] - ray.filterOrigin[2];
        const Lanes ex = v[3 * next] - v[3 * k];
        const Lanes ey = v[3 * next + 1] - v[3 * k + 1];
        const Lanes ez = v[3 * next + 2] - v[3 * k + 2];
        const Lanes side = ax * (dy * ez - dz * ey) + ay * (dz * ex - dx * ez) + az * (dx * ey - dy * ex);
        negative |= side < -tolerance;
        positive |= side > tolerance;
    }
    // The sign bit of each lane, as a bit each.
    const unsigned ruledOut =
        static_cast<unsigned>(_mm_movemask_ps(std::bit_cast<__m128>(negative & positive)));
    return ~ruledOut & all;
}

void LeafTriangles::TracePack(OctTreeRay& ray, const Pack& pack, int count, const BoxGroup& group) {
    // Lowest lane first: the triangles are tried in their stored order.
    for (unsigned candidates = Candidates(ray, pack, count, group); candidates != 0;
         candidates &= candidates - 1) {
        const int lane = std::countr_zero(candidates);
        const IwVector3d v0(pack.v[0][lane], pack.v[1][lane], pack.v[2][lane]);
        const IwVector3d v1(pack.v[3][lane], pack.v[4][lane], pack.v[5][lane]);
        const IwVector3d v2(pack.v[6][lane], pack.v[7][lane], pack.v[8][lane]);
        if (NearerHit(ray, v0, v1, v2, ray.nearest, ray.normal)) {
            ray.found = true;
        }
    }
}

void LeafTriangles::PrefetchBoxes(const Packed& leaf) {
    const char* boxBytes = reinterpret_cast<const char*>(leaf.boxes);
    const std::size_t bytes =
        GroupsFor(PacksFor(static_cast<std::size_t>(leaf.packedCount))) * sizeof(BoxGroup);
    for (std::size_t at = 0; at < bytes; at += 64) {
        __builtin_prefetch(boxBytes + at);
    }
}

void LeafTriangles::TracePacks(OctTreeRay& ray, const Packed& leaf) {
    // The boxes first, fetched from memory together; then the packs whose boxes the ray crosses, fetched
    // together, and tested in order. A hit lowers the nearest distance: a later pack is then tested only
    // if the ray still crosses its box before that hit, as if each pack were tested right after its box.
    PrefetchBoxes(leaf);
    // A leaf holds far fewer packs than this; the rest, if ever, go round again.
    constexpr int kCrossedAtOnce = 64;
    int crossed[kCrossedAtOnce];
    const int packCount = static_cast<int>(PacksFor(static_cast<std::size_t>(leaf.packedCount)));
    for (int next = 0; next < packCount;) {
        int found = 0;
        for (; next < packCount && found + kGroupPacks <= kCrossedAtOnce; next += kGroupPacks) {
            const int inGroup = std::min(kGroupPacks, packCount - next);
            unsigned lanes =
                ray.CrossingLanes(leaf.boxes[static_cast<std::size_t>(next / kGroupPacks)].bounds) &
                ((1u << inGroup) - 1u);
            for (; lanes != 0; lanes &= lanes - 1) {
                const int pack = next + std::countr_zero(lanes);
                const char* packBytes =
                    reinterpret_cast<const char*>(&leaf.packs[static_cast<std::size_t>(pack)]);
                for (std::size_t at = 0; at < sizeof(Pack); at += 64) {
                    __builtin_prefetch(packBytes + at);
                }
                crossed[found++] = pack;
            }
        }
        const double nearestBefore = ray.nearest;
        for (int i = 0; i < found; ++i) {
            const int pack = crossed[i];
            const BoxGroup& group = leaf.boxes[static_cast<std::size_t>(pack / kGroupPacks)];
            if (ray.nearest != nearestBefore) {
                float bounds[6];
                for (int k = 0; k < 6; ++k) {
                    bounds[k] = group.bounds[k][pack % kGroupPacks];
                }
                if (!ray.CrossesWidened(bounds)) {
                    continue;
                }
            }
            TracePack(ray, leaf.packs[static_cast<std::size_t>(pack)],
                      std::min(kPackTriangles, leaf.packedCount - pack * kPackTriangles), group);
        }
    }
}

void LeafTriangles::TraceLoose(OctTreeRay& ray) const {
    if (m_looseCount == 0) {
        return;
    }
    for (const OctTriangle& loose : m_extra->loose) {
        if (NearerHit(ray, loose.v0, loose.v1, loose.v2, ray.nearest, ray.normal)) {
            ray.found = true;
        }
    }
}
