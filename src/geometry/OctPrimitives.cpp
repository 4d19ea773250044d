#include "geometry/OctPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

bool pntToLine1(const IwVector3d& p, const IwVector3d& a, const IwVector3d& d, IwVector3d& foot) {
    const double dd = d.Dot(d);
    if (dd < 1e-7) {
        std::fputs("Bad denominator in pntToLine1!\n", stderr);
        return false;
    }
    const double t = d.Dot(p - a) / dd;
    foot = a + d * t;
    return true;
}

int RayTriangleDistance(const IwVector3d& origin, const IwVector3d& direction, const OctTriangle& triangle,
                        double& distance, IwVector3d& normal) {
    const IwVector3d u = triangle.v1 - triangle.v0;
    const IwVector3d v = triangle.v2 - triangle.v0;
    const IwVector3d n = u.Cross(v);
    const double uu = u.Dot(u);
    const double vv = v.Dot(v);
    const double nn = n.Dot(n);
    // Non-finite vertices (a damaged mesh) make a triangle that nothing can hit.
    if (nn <= kTriangleDegenerate * uu * vv || !std::isfinite(nn)) {
        return kRayTriangleDegenerate;
    }
    const IwVector3d w0 = origin - triangle.v0;
    const double a = n.Dot(w0);
    const double b = n.Dot(direction);
    if (b == 0.0 || b * b < kRayParallelCosine * kRayParallelCosine * nn * direction.Dot(direction)) {
        return a == 0.0 ? kRayTriangleInPlane : kRayTriangleMiss;
    }
    const double r = -a / b;
    if (r < 0.0) {
        return kRayTriangleMiss;
    }
    if (!PointInTriangle(origin + direction * r, triangle.v0, u, v, uu, vv)) {
        return kRayTriangleMiss;
    }
    distance = r;
    normal = n;
    return kRayTriangleHit;
}

int IntersectRayTriangle(OctSegment segment, OctTriangle triangle, IwVector3d& point, IwVector3d& normal) {
    const IwVector3d direction = segment.p1 - segment.p0;
    double distance = 0.0;
    IwVector3d n;
    const int result = RayTriangleDistance(segment.p0, direction, triangle, distance, n);
    if (result == kRayTriangleHit) {
        point = segment.p0 + direction * distance;
        normal = n;
    }
    return result;
}

double PointToSegmentDistance(const IwVector3d& p, const IwVector3d& a, const IwVector3d& b) {
    constexpr double kFar = 9999999999.0;
    constexpr double kBand = 5.0;
    const IwVector3d ab = b - a;
    const double abab = ab.Dot(ab);
    if (abab == 0.0) {
        return kFar;
    }
    const double t = (p - a).Dot(ab) / abab;
    const IwVector3d foot = a + ab * t;
    for (int i = 0; i < 3; ++i) {
        const double sign = ab[i] >= 0.0 ? 1.0 : -1.0;
        const double extent = std::fabs(ab[i]);
        if (!(sign * (foot[i] - a[i]) <= extent + kBand) || !(sign * (foot[i] - b[i]) >= -extent - kBand)) {
            return kFar;
        }
    }
    return (p - foot).Length();
}

bool TriangleOverlapsBox(const OctTriangle& triangle, const OctTreeBox& box) {
    for (const IwVector3d* v : {&triangle.v0, &triangle.v1, &triangle.v2}) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) {
            return false;
        }
    }
    const IwVector3d centre((box.xMin + box.xMax) / 2.0, (box.yMin + box.yMax) / 2.0,
                            (box.zMin + box.zMax) / 2.0);
    IwVector3d half((box.xMax - box.xMin) / 2.0, (box.yMax - box.yMin) / 2.0, (box.zMax - box.zMin) / 2.0);
    const double scale =
        half.x + half.y + half.z + std::max({std::fabs(centre.x), std::fabs(centre.y), std::fabs(centre.z)});
    const double margin = 1e-9 * scale;
    half = half + IwVector3d(margin, margin, margin);

    const IwVector3d v[3] = {triangle.v0 - centre, triangle.v1 - centre, triangle.v2 - centre};
    // Separated along an axis when the triangle's projections p[] miss the box's, [-radius, radius].
    const auto separated = [](double p0, double p1, double p2, double radius) {
        return std::min({p0, p1, p2}) > radius || std::max({p0, p1, p2}) < -radius;
    };
    // The box's face normals.
    for (int i = 0; i < 3; ++i) {
        const double low = std::min({v[0][i], v[1][i], v[2][i]});
        const double high = std::max({v[0][i], v[1][i], v[2][i]});
        if (low > half[i] || high < -half[i]) {
            return false;
        }
    }
    const IwVector3d edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    // The triangle's normal.
    {
        const IwVector3d n = edges[0].Cross(edges[1]);
        const double radius = half.x * std::fabs(n.x) + half.y * std::fabs(n.y) + half.z * std::fabs(n.z);
        if (separated(n.Dot(v[0]), n.Dot(v[1]), n.Dot(v[2]), radius)) {
            return false;
        }
    }
    // Each edge e crossed with each box axis: e x (1, 0, 0) = (0, e.z, -e.y), e x (0, 1, 0) = (-e.z, 0, e.x),
    // e x (0, 0, 1) = (e.y, -e.x, 0); the projections and radii drop the zero terms, which change no bit.
    for (const IwVector3d& e : edges) {
        if (separated(e.z * v[0].y - e.y * v[0].z, e.z * v[1].y - e.y * v[1].z, e.z * v[2].y - e.y * v[2].z,
                      half.y * std::fabs(e.z) + half.z * std::fabs(e.y)) ||
            separated(-e.z * v[0].x + e.x * v[0].z, -e.z * v[1].x + e.x * v[1].z,
                      -e.z * v[2].x + e.x * v[2].z, half.x * std::fabs(e.z) + half.z * std::fabs(e.x)) ||
            separated(e.y * v[0].x - e.x * v[0].y, e.y * v[1].x - e.x * v[1].y, e.y * v[2].x - e.x * v[2].y,
                      half.x * std::fabs(e.y) + half.y * std::fabs(e.x))) {
            return false;
        }
    }
    return true;
}
