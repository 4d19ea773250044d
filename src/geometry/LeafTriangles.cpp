#include "LeafTriangles.h"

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

} // namespace

void LeafTriangles::Add(const OctTriangle& stored) {
    PreparedTriangle prepared;
    if (prepared.Prepare(stored)) {
        m_triangles.push_back(prepared);
    }
}

void LeafTriangles::Group(const OctTreeBox& leafBox) {
    if (m_triangles.empty()) {
        return;
    }
    double low[3] = {m_triangles[0].v0.x, m_triangles[0].v0.y, m_triangles[0].v0.z};
    double high[3] = {low[0], low[1], low[2]};
    const auto centroid = [](const PreparedTriangle& t) {
        return (t.source->v0 + t.source->v1 + t.source->v2) * (1.0 / 3.0);
    };
    for (const PreparedTriangle& t : m_triangles) {
        const IwVector3d c = centroid(t);
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], c[i]);
            high[i] = std::max(high[i], c[i]);
        }
    }
    const auto key = [&](const PreparedTriangle& t) {
        const IwVector3d c = centroid(t);
        std::uint32_t code = 0;
        for (int i = 0; i < 3; ++i) {
            const double span = high[i] - low[i];
            const double f = span > 0.0 ? std::clamp((c[i] - low[i]) / span, 0.0, 1.0) : 0.0;
            code |= Spread(static_cast<std::uint32_t>(f * 1023.0)) << i;
        }
        return code;
    };
    std::vector<std::pair<std::uint32_t, int>> order;
    order.reserve(m_triangles.size());
    for (std::size_t i = 0; i < m_triangles.size(); ++i) {
        order.emplace_back(key(m_triangles[i]), static_cast<int>(i));
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PreparedTriangle> sorted;
    sorted.reserve(m_triangles.size());
    for (const auto& entry : order) {
        sorted.push_back(m_triangles[static_cast<std::size_t>(entry.second)]);
    }
    m_triangles.swap(sorted);

    m_boxes.clear();
    AddBoxes(0, static_cast<int>(m_triangles.size()), leafBox, OctTreeRay::RoundingMargin(leafBox));
    m_grouped = static_cast<int>(m_triangles.size());
}

void LeafTriangles::AddBoxes(int begin, int end, const OctTreeBox& leafBox, double margin) {
    const std::size_t at = m_boxes.size();
    m_boxes.push_back({});
    double low[3], high[3];
    for (int i = 0; i < 3; ++i) {
        low[i] = m_triangles[begin].source->v0[i];
        high[i] = low[i];
    }
    for (int t = begin; t < end; ++t) {
        const OctTriangle& source = *m_triangles[t].source;
        for (const IwVector3d* v : {&source.v0, &source.v1, &source.v2}) {
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], (*v)[i]);
                high[i] = std::max(high[i], (*v)[i]);
            }
        }
    }
    Box box{};
    // Only hits inside the leaf need to be found here: one outside lies in another leaf that holds the
    // same triangle and that the ray passes first.
    for (int i = 0; i < 3; ++i) {
        box.low[i] = FloatBelow(std::max(low[i], leafBox.Min(i)) - margin);
        box.high[i] = FloatAbove(std::min(high[i], leafBox.Max(i)) + margin);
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
    const auto test = [&](const PreparedTriangle& triangle) {
        if (triangle.Hit(ray.origin, ray.direction, ray.directionLengthSquared, ray.nearest)) {
            ray.found = true;
            ray.normal = triangle.normal;
        }
    };
    // The boxes are stored depth first: a box's first part follows it, and next skips its parts.
    const int boxCount = static_cast<int>(m_boxes.size());
    for (int b = 0; b < boxCount;) {
        const Box& box = m_boxes[b];
        if (!ray.CrossesWidened(box.low, box.high)) {
            b = box.next;
            continue;
        }
        if (box.count <= kBoxTriangles) {
            for (int t = box.begin; t < box.begin + box.count; ++t) {
                test(m_triangles[t]);
            }
        }
        ++b;
    }
    for (std::size_t t = static_cast<std::size_t>(m_grouped); t < m_triangles.size(); ++t) {
        test(m_triangles[t]);
    }
}
