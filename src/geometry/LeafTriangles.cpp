#include "geometry/LeafTriangles.h"

#include "OctTreeRay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

bool Degenerate(const OctTriangle& triangle) {
    const IwVector3d u = triangle.v1 - triangle.v0;
    const IwVector3d v = triangle.v2 - triangle.v0;
    const double nn = u.Cross(v).LengthSquared();
    return nn <= kTriangleDegenerate * u.Dot(u) * v.Dot(v) || !std::isfinite(nn);
}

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

void LeafTriangles::Add(const OctTriangle& stored) {
    if (Degenerate(stored)) {
        return;
    }
    if (HoldsExactly(stored.v0) && HoldsExactly(stored.v1) && HoldsExactly(stored.v2)) {
        Corners corners;
        int i = 0;
        for (const IwVector3d* v : {&stored.v0, &stored.v1, &stored.v2}) {
            corners.v[i++] = static_cast<float>(v->x);
            corners.v[i++] = static_cast<float>(v->y);
            corners.v[i++] = static_cast<float>(v->z);
        }
        m_corners.push_back(corners);
    } else {
        m_wide.push_back(&stored);
    }
    ++m_loose;
}

void LeafTriangles::Group(const OctTreeBox& leafBox) {
    if (m_corners.empty()) {
        return;
    }
    const auto centroid = [](const Corners& t) {
        IwVector3d c;
        for (int i = 0; i < 3; ++i) {
            c[i] = (static_cast<double>(t.v[i]) + t.v[3 + i] + t.v[6 + i]) * (1.0 / 3.0);
        }
        return c;
    };
    const IwVector3d first = centroid(m_corners[0]);
    double low[3] = {first.x, first.y, first.z};
    double high[3] = {low[0], low[1], low[2]};
    for (const Corners& t : m_corners) {
        const IwVector3d c = centroid(t);
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], c[i]);
            high[i] = std::max(high[i], c[i]);
        }
    }
    const auto key = [&](const Corners& t) {
        const IwVector3d c = centroid(t);
        std::uint32_t code = 0;
        for (int i = 0; i < 3; ++i) {
            const double span = high[i] - low[i];
            const double f = span > 0.0 ? std::clamp((c[i] - low[i]) / span, 0.0, 1.0) : 0.0;
            code |= Spread(static_cast<std::uint32_t>(f * 1023.0)) << i;
        }
        return code;
    };
    // Scratch space kept from leaf to leaf: a build groups thousands of leaves.
    thread_local std::vector<std::pair<std::uint32_t, int>> order;
    thread_local std::vector<Corners> sorted;
    order.clear();
    for (std::size_t i = 0; i < m_corners.size(); ++i) {
        order.emplace_back(key(m_corners[i]), static_cast<int>(i));
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sorted.clear();
    for (const auto& entry : order) {
        sorted.push_back(m_corners[static_cast<std::size_t>(entry.second)]);
    }
    std::copy(sorted.begin(), sorted.end(), m_corners.begin());

    m_boxes.clear();
    m_packs.clear();
    AddPacks(0, static_cast<int>(m_corners.size()), leafBox, OctTreeRay::RoundingMargin(leafBox));
    m_grouped = static_cast<int>(m_corners.size());
    m_packCount = static_cast<int>(m_packs.size());
    m_loose = static_cast<int>(m_wide.size());
}

std::size_t LeafTriangles::TraceBytes() {
    // The counts, and the first pointer of each vector: where its items start.
    return offsetof(LeafTriangles, m_boxes) + sizeof(void*);
}

void LeafTriangles::AddPacks(int begin, int end, const OctTreeBox& leafBox, double margin) {
    if (end - begin > kPackTriangles) {
        const int middle = begin + (end - begin) / 2;
        AddPacks(begin, middle, leafBox, margin);
        AddPacks(middle, end, leafBox, margin);
        return;
    }
    float low[3], high[3];
    for (int i = 0; i < 3; ++i) {
        low[i] = m_corners[begin].v[i];
        high[i] = low[i];
    }
    for (int t = begin; t < end; ++t) {
        for (int k = 0; k < 9; ++k) {
            low[k % 3] = std::min(low[k % 3], m_corners[t].v[k]);
            high[k % 3] = std::max(high[k % 3], m_corners[t].v[k]);
        }
    }
    const std::size_t lane = m_packs.size() % kGroupPacks;
    if (lane == 0) {
        m_boxes.push_back({});
    }
    BoxGroup& group = m_boxes.back();
    // Only hits inside the leaf need to be found here: one outside lies in another leaf that holds the
    // same triangle and that the ray passes first.
    for (int i = 0; i < 3; ++i) {
        group.bounds[i][lane] = FloatBelow(std::max<double>(low[i], leafBox.Min(i)) - margin);
        group.bounds[3 + i][lane] = FloatAbove(std::min<double>(high[i], leafBox.Max(i)) + margin);
    }
    m_packs.push_back(MakePack(begin, end - begin));
}

LeafTriangles::Pack LeafTriangles::MakePack(int begin, int count) const {
    Pack pack{};
    double reach = 0.0;
    double edge = 0.0;
    bool sliver = false;
    for (int lane = 0; lane < kPackTriangles; ++lane) {
        // Lanes past the count repeat the first triangle; Candidates never reports them.
        const Corners& c = m_corners[static_cast<std::size_t>(begin + (lane < count ? lane : 0))];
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
    pack.count = count;
    pack.reach = FloatAbove(reach);
    pack.edge = sliver ? std::numeric_limits<float>::infinity() : FloatAbove(edge);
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
unsigned LeafTriangles::Candidates(const OctTreeRay& ray, const Pack& pack) {
    const unsigned all = (1u << pack.count) - 1u;
    const double reach = 2.0 * ray.originReach + pack.reach;
    if (!ray.filterUsable || !(reach < OctTreeRay::kFilterReach) || !(pack.edge > kSmallestFilterEdge)) {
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
    const float tolerance = static_cast<float>(0x1p-16 * reach * pack.edge);
    const float dx = ray.filterDirection[0], dy = ray.filterDirection[1], dz = ray.filterDirection[2];
    const Lanes v[9] = {load(0), load(1), load(2), load(3), load(4), load(5), load(6), load(7), load(8)};
    Mask negative{};
    Mask positive{};
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3;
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
    const Mask ruledOut = negative & positive;
    unsigned candidates = 0;
    for (int lane = 0; lane < kPackTriangles; ++lane) {
        candidates |= ruledOut[lane] != 0 ? 0u : (1u << lane);
    }
    return candidates & all;
}

void LeafTriangles::TracePack(OctTreeRay& ray, const Pack& pack) {
    // Lowest lane first: the triangles are tried in their stored order.
    for (unsigned candidates = Candidates(ray, pack); candidates != 0; candidates &= candidates - 1) {
        const int lane = std::countr_zero(candidates);
        const IwVector3d v0(pack.v[0][lane], pack.v[1][lane], pack.v[2][lane]);
        const IwVector3d v1(pack.v[3][lane], pack.v[4][lane], pack.v[5][lane]);
        const IwVector3d v2(pack.v[6][lane], pack.v[7][lane], pack.v[8][lane]);
        if (NearerHit(ray, v0, v1, v2, ray.nearest, ray.normal)) {
            ray.found = true;
        }
    }
}

void LeafTriangles::PrefetchBoxes() const {
    const char* boxBytes = reinterpret_cast<const char*>(m_boxes.data());
    for (std::size_t at = 0; at < m_boxes.size() * sizeof(BoxGroup); at += 64) {
        __builtin_prefetch(boxBytes + at);
    }
}

void LeafTriangles::Trace(OctTreeRay& ray) const {
    // The boxes first, fetched from memory together; then the packs whose boxes the ray crosses, fetched
    // together, and tested in order. A hit lowers the nearest distance: a later pack is then tested only
    // if the ray still crosses its box before that hit, as if each pack were tested right after its box.
    PrefetchBoxes();
    // A leaf holds far fewer packs than this; the rest, if ever, go round again.
    constexpr int kCrossedAtOnce = 64;
    int crossed[kCrossedAtOnce];
    const int packCount = m_packCount;
    for (int next = 0; next < packCount;) {
        int found = 0;
        for (; next < packCount && found + kGroupPacks <= kCrossedAtOnce; next += kGroupPacks) {
            const int inGroup = std::min(kGroupPacks, packCount - next);
            unsigned lanes = ray.CrossingLanes(m_boxes[static_cast<std::size_t>(next / kGroupPacks)].bounds) &
                             ((1u << inGroup) - 1u);
            for (; lanes != 0; lanes &= lanes - 1) {
                const int pack = next + std::countr_zero(lanes);
                const char* packBytes =
                    reinterpret_cast<const char*>(&m_packs[static_cast<std::size_t>(pack)]);
                for (std::size_t at = 0; at < sizeof(Pack); at += 64) {
                    __builtin_prefetch(packBytes + at);
                }
                crossed[found++] = pack;
            }
        }
        const double nearestBefore = ray.nearest;
        for (int i = 0; i < found; ++i) {
            const int pack = crossed[i];
            if (ray.nearest != nearestBefore) {
                const BoxGroup& group = m_boxes[static_cast<std::size_t>(pack / kGroupPacks)];
                float bounds[6];
                for (int k = 0; k < 6; ++k) {
                    bounds[k] = group.bounds[k][pack % kGroupPacks];
                }
                if (!ray.CrossesWidened(bounds)) {
                    continue;
                }
            }
            TracePack(ray, m_packs[static_cast<std::size_t>(pack)]);
        }
    }
    if (m_loose == 0) {
        return;
    }
    const auto test = [&ray](const Corners& c) {
        const IwVector3d v0(c.v[0], c.v[1], c.v[2]);
        const IwVector3d v1(c.v[3], c.v[4], c.v[5]);
        const IwVector3d v2(c.v[6], c.v[7], c.v[8]);
        if (NearerHit(ray, v0, v1, v2, ray.nearest, ray.normal)) {
            ray.found = true;
        }
    };
    for (std::size_t t = static_cast<std::size_t>(m_grouped); t < m_corners.size(); ++t) {
        test(m_corners[t]);
    }
    for (const OctTriangle* wide : m_wide) {
        if (NearerHit(ray, wide->v0, wide->v1, wide->v2, ray.nearest, ray.normal)) {
            ray.found = true;
        }
    }
}
