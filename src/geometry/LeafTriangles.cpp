#include "geometry/LeafTriangles.h"

#include "OctTreeRay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    m_boxes.reserve(BoxCount(static_cast<int>(m_corners.size())));
    AddBoxes(0, static_cast<int>(m_corners.size()), leafBox, OctTreeRay::RoundingMargin(leafBox));
    m_grouped = static_cast<int>(m_corners.size());
}

std::size_t LeafTriangles::BoxCount(int triangles) {
    if (triangles <= kBoxTriangles) {
        return 1;
    }
    return 1 + BoxCount(triangles / 2) + BoxCount(triangles - triangles / 2);
}

void LeafTriangles::AddBoxes(int begin, int end, const OctTreeBox& leafBox, double margin) {
    const std::size_t at = m_boxes.size();
    m_boxes.push_back({});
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
    Box box{};
    // Only hits inside the leaf need to be found here: one outside lies in another leaf that holds the
    // same triangle and that the ray passes first.
    for (int i = 0; i < 3; ++i) {
        box.bounds[i] = FloatBelow(std::max<double>(low[i], leafBox.Min(i)) - margin);
        box.bounds[3 + i] = FloatAbove(std::min<double>(high[i], leafBox.Max(i)) + margin);
    }
    box.begin = begin;
    box.count = end - begin;
    if (box.count > kBoxTriangles) {
        const int middle = begin + (end - begin) / 2;
        AddBoxes(begin, middle, leafBox, margin);
        AddBoxes(middle, end, leafBox, margin);
    }
    box.next = static_cast<int>(m_boxes.size());
    m_boxes[at] = box;
}

void LeafTriangles::Trace(OctTreeRay& ray) const {
    const auto test = [&ray](const Corners& c) {
        const IwVector3d v0(c.v[0], c.v[1], c.v[2]);
        const IwVector3d v1(c.v[3], c.v[4], c.v[5]);
        const IwVector3d v2(c.v[6], c.v[7], c.v[8]);
        if (NearerHit(ray, v0, v1, v2, ray.nearest, ray.normal)) {
            ray.found = true;
        }
    };
    // Ask for the whole leaf at once: its lines then arrive together rather than one miss after another.
    {
        const char* boxes = reinterpret_cast<const char*>(m_boxes.data());
        const std::size_t boxBytes = m_boxes.size() * sizeof(Box);
        for (std::size_t at = 0; at < boxBytes; at += 64) {
            __builtin_prefetch(boxes + at);
        }
        const char* corners = reinterpret_cast<const char*>(m_corners.data());
        const std::size_t cornerBytes = m_corners.size() * sizeof(Corners);
        for (std::size_t at = 0; at < cornerBytes; at += 64) {
            __builtin_prefetch(corners + at);
        }
    }
    // The boxes are stored depth first: a box's first part follows it, and next skips its parts.
    const int boxCount = static_cast<int>(m_boxes.size());
    for (int b = 0; b < boxCount;) {
        const Box& box = m_boxes[b];
        if (!ray.CrossesWidened(box.bounds)) {
            b = box.next;
            continue;
        }
        if (box.count <= kBoxTriangles) {
            for (int t = box.begin; t < box.begin + box.count; ++t) {
                test(m_corners[t]);
            }
        }
        ++b;
    }
    for (std::size_t t = static_cast<std::size_t>(m_grouped); t < m_corners.size(); ++t) {
        test(m_corners[t]);
    }
    for (const OctTriangle* wide : m_wide) {
        if (NearerHit(ray, wide->v0, wide->v1, wide->v2, ray.nearest, ray.normal)) {
            ray.found = true;
        }
    }
}
