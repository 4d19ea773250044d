#pragma once

#include "geometry/OctTreeBox.h"
#include "kit/IwVector3d.h"

struct OctTriangle {
    IwVector3d v0;
    IwVector3d v1;
    IwVector3d v2;
};

// Start p0 and end p1; the ray tests treat it as the half-line from p0 through p1.
struct OctSegment {
    IwVector3d p0;
    IwVector3d p1;
};

// A triangle is degenerate when |U x V|^2 <= kTriangleDegenerate * |U|^2 * |V|^2 (U, V two of its
// edges), that is when the sine of the angle between them is below 1e-6, whatever the mesh's unit.
inline constexpr double kTriangleDegenerate = 1e-12;
// A ray counts as parallel to a plane when the cosine between it and the plane's normal is below this.
inline constexpr double kRayParallelCosine = 1e-12;

// Whether point, a point of the triangle's plane, lies inside the triangle v0, v0 + u, v0 + v (edges
// included); uu and vv are u.u and v.v.
inline bool PointInTriangle(const IwVector3d& point, const IwVector3d& v0, const IwVector3d& u,
                            const IwVector3d& v, double uu, double vv) {
    const double uv = u.Dot(v);
    const IwVector3d w = point - v0;
    const double wu = w.Dot(u);
    const double wv = w.Dot(v);
    const double den = uv * uv - uu * vv;
    const double s = (uv * wv - vv * wu) / den;
    if (s < 0.0 || s > 1.0)
        return false;
    const double t = (uv * wu - uu * wv) / den;
    return t >= 0.0 && s + t <= 1.0;
}

// Result codes of IntersectRayTriangle.
enum RayTriangleResult : int {
    kRayTriangleDegenerate = -1,
    kRayTriangleMiss = 0,
    kRayTriangleHit = 1,
    kRayTriangleInPlane = 2,
};

// Foot of the perpendicular from p onto the line through a along d. With d of squared length below
// 1e-7 prints "Bad denominator in pntToLine1!" to stderr, leaves foot unchanged and returns false.
bool pntToLine1(const IwVector3d& p, const IwVector3d& a, const IwVector3d& d, IwVector3d& foot);

// Intersection of the half-line from segment.p0 through segment.p1 (no bound beyond p1) with the
// triangle, edges and vertices included. Returns -1 for a degenerate triangle (its edges parallel to
// within about 1e-6 radians, whatever its size, or a vertex not finite), 0 for no intersection, 2 when the
// ray lies in the triangle's plane, 1 for a hit: then point is the hit and normal is (v1 - v0) x (v2 - v0),
// not unit length. The outputs are written only on 1.
int IntersectRayTriangle(OctSegment segment, OctTriangle triangle, IwVector3d& point, IwVector3d& normal);

// The same test as IntersectRayTriangle for the ray from origin along direction; on 1, distance is
// the ray parameter of the hit (hit = origin + distance * direction) and normal the unscaled normal.
int RayTriangleDistance(const IwVector3d& origin, const IwVector3d& direction, const OctTriangle& triangle,
                        double& distance, IwVector3d& normal);

// Distance from p to the foot of its perpendicular on the line ab, when that foot lies within the box
// spanned by a and b widened by 5.0 on every side; otherwise (and for a = b) 9999999999.0.
double PointToSegmentDistance(const IwVector3d& p, const IwVector3d& a, const IwVector3d& b);

// True when the triangle and the box share a point (separating-axis test; faces included, with a
// margin of rounding size so that no shared point is lost). False for a triangle with a vertex that is
// not finite.
bool TriangleOverlapsBox(const OctTriangle& triangle, const OctTreeBox& box);
