#pragma once

#include "kit/IwVector3d.h"

// Axis-aligned box with its centre and the squared radius of the sphere through its corners.
class OctTreeBox {
public:
    double xMin = 99999999.9;
    double xMax = -99999999.9;
    double yMin = 99999999.9;
    double yMax = -99999999.9;
    double zMin = 99999999.9;
    double zMax = -99999999.9;
    double xCentre = -9999.0;
    double yCentre = -9999.0;
    double zCentre = -9999.0;
    double radiusSquared = -9999.0;

    // The empty box: inverted extents and sentinel centre and radius; a union with any box gives that box.
    OctTreeBox() = default;
    OctTreeBox(double minX, double maxX, double minY, double maxY, double minZ, double maxZ);

    void UpdateCentre();
    void Union(const OctTreeBox& other);
    // Inclusive on every face.
    bool Contains(const IwVector3d& p) const {
        return (xMin <= p.x) & (p.x <= xMax) & (yMin <= p.y) & (p.y <= yMax) & (zMin <= p.z) & (p.z <= zMax);
    }
    // Turns this box into octant index (0..7) of itself: 0..3 the upper z half, 4..7 the lower, and in
    // each group the x and y halves upper-upper, lower-upper, lower-lower, upper-lower. Another index
    // only recomputes the centre.
    void MakeOctant(int index);
    // Woo's ray-box test; direction need not be of unit length. From an origin inside the box the hit
    // is the origin itself.
    bool RayHit(const IwVector3d& origin, const IwVector3d& direction, IwVector3d& hit) const;
    // True when the segment from p0 to p1 touches the box.
    bool SegmentHit(const IwVector3d& p0, const IwVector3d& p1) const;
    // True when the infinite line through a and b passes within the box's bounding sphere.
    bool LineHitsSphere(const IwVector3d& a, const IwVector3d& b) const;

    double Min(int axis) const { return axis == 0 ? xMin : (axis == 1 ? yMin : zMin); }
    double Max(int axis) const { return axis == 0 ? xMax : (axis == 1 ? yMax : zMax); }
    IwVector3d Centre() const { return {xCentre, yCentre, zCentre}; }
};
