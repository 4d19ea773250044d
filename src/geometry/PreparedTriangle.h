#pragma once

#include "OctPrimitives.h"
#include "kit/IwVector3d.h"

// A triangle with what the ray test needs precomputed: its normal and the two vectors that give a
// point's barycentric coordinates. Hit gives the same answers as RayTriangleDistance on the source
// triangle: the rearranged sums decide clear cases, and a hit within rounding reach of an edge is
// decided by RayTriangleDistance itself.
struct PreparedTriangle {
    IwVector3d v0;
    IwVector3d normal; // (v1 - v0) x (v2 - v0)
    IwVector3d sAxis;  // s = (p - v0) . sAxis
    IwVector3d tAxis;  // t = (p - v0) . tAxis
    double normalLengthSquared = 0.0;
    const OctTriangle* source = nullptr;

    // False for a triangle that RayTriangleDistance calls degenerate; it can never be hit. The source
    // must outlive this record.
    bool Prepare(const OctTriangle& triangle);

    // When the ray from origin along direction (directionLengthSquared = |direction|^2) hits the
    // triangle at a parameter below nearest, lowers nearest to it and returns true.
    bool Hit(const IwVector3d& origin, const IwVector3d& direction, double directionLengthSquared,
             double& nearest) const {
        // Barycentric coordinates this close to an edge are left to the exact test.
        constexpr double kEdgeBand = 1e-7;
        const IwVector3d w0 = origin - v0;
        const double a = normal.Dot(w0);
        const double b = normal.Dot(direction);
        if (b == 0.0 ||
            b * b < kRayParallelCosine * kRayParallelCosine * normalLengthSquared * directionLengthSquared) {
            return false;
        }
        const double r = -a / b;
        if (!(r >= 0.0 && r < nearest)) {
            return false;
        }
        const IwVector3d w = w0 + direction * r;
        const double s = w.Dot(sAxis);
        const double t = w.Dot(tAxis);
        if (s < -kEdgeBand || t < -kEdgeBand || s + t > 1.0 + kEdgeBand) {
            return false;
        }
        if (s < kEdgeBand || t < kEdgeBand || s + t > 1.0 - kEdgeBand) {
            double distance = 0.0;
            IwVector3d unused;
            if (RayTriangleDistance(origin, direction, *source, distance, unused) != kRayTriangleHit ||
                !(distance < nearest)) {
                return false;
            }
            nearest = distance;
            return true;
        }
        nearest = r;
        return true;
    }
};
