#include "geometry/OctTreeBox.h"

#include "geometry/OctPrimitives.h"
#include "geometry/VectorFunctions.h"

#include <cmath>

OctTreeBox::OctTreeBox(double minX, double maxX, double minY, double maxY, double minZ, double maxZ)
    : xMin(minX), xMax(maxX), yMin(minY), yMax(maxY), zMin(minZ), zMax(maxZ) {
    UpdateCentre();
}

void OctTreeBox::UpdateCentre() {
    xCentre = (xMin + xMax) / 2.0;
    yCentre = (yMin + yMax) / 2.0;
    zCentre = (zMin + zMax) / 2.0;
    const double dx = xMax - xCentre;
    const double dy = yMax - yCentre;
    const double dz = zMax - zCentre;
    radiusSquared = dx * dx + dy * dy + dz * dz;
}

void OctTreeBox::Union(const OctTreeBox& other) {
    if (xMin > other.xMin) {
        xMin = other.xMin;
    }
    if (xMax < other.xMax) {
        xMax = other.xMax;
    }
    if (yMin > other.yMin) {
        yMin = other.yMin;
    }
    if (yMax < other.yMax) {
        yMax = other.yMax;
    }
    if (zMin > other.zMin) {
        zMin = other.zMin;
    }
    if (zMax < other.zMax) {
        zMax = other.zMax;
    }
    UpdateCentre();
}

void OctTreeBox::MakeOctant(int index) {
    if (index >= 0 && index <= 7) {
        const double mx = (xMin + xMax) / 2.0;
        const double my = (yMin + yMax) / 2.0;
        const double mz = (zMin + zMax) / 2.0;
        // Within each group of four: upper-upper, lower-upper, lower-lower, upper-lower in (x, y).
        const int inGroup = index % 4;
        const bool upperX = inGroup == 0 || inGroup == 3;
        const bool upperY = inGroup == 0 || inGroup == 1;
        const bool upperZ = index < 4;
        (upperX ? xMin : xMax) = mx;
        (upperY ? yMin : yMax) = my;
        (upperZ ? zMin : zMax) = mz;
    }
    UpdateCentre();
}

bool OctTreeBox::RayHit(const IwVector3d& origin, const IwVector3d& direction, IwVector3d& hit) const {
    enum Side { Low, High, Middle };
    Side side[3];
    double candidate[3] = {0.0, 0.0, 0.0};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (origin[i] < Min(i)) {
            side[i] = Low;
            candidate[i] = Min(i);
            inside = false;
        } else if (origin[i] > Max(i)) {
            side[i] = High;
            candidate[i] = Max(i);
            inside = false;
        } else {
            side[i] = Middle;
        }
    }
    if (inside) {
        hit = origin;
        return true;
    }
    double t[3];
    for (int i = 0; i < 3; ++i) {
        const double d = direction[i];
        if (side[i] != Middle && d != 0.0 && !std::isnan(d)) {
            t[i] = (candidate[i] - origin[i]) / d;
        } else {
            t[i] = -1.0;
        }
    }
    int plane = 0;
    for (int i = 1; i < 3; ++i) {
        if (t[i] > t[plane]) {
            plane = i;
        }
    }
    if (t[plane] < 0.0) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (i == plane) {
            hit[i] = candidate[i];
            continue;
        }
        hit[i] = origin[i] + t[plane] * direction[i];
        if (hit[i] < Min(i) || hit[i] > Max(i)) {
            return false;
        }
    }
    return true;
}

bool OctTreeBox::SegmentHit(const IwVector3d& p0, const IwVector3d& p1) const {
    if (Contains(p0) || Contains(p1)) {
        return true;
    }
    const double start[3] = {p0.x, p0.y, p0.z};
    const double end[3] = {p1.x, p1.y, p1.z};
    double d[3];
    VecDifference(end, start, d);
    const double lengthSquared = VecLengthSquared(d);
    if (lengthSquared == 0.0) {
        return false; // a point outside the box
    }
    VecNormalize(d, d);
    IwVector3d direction(d[0], d[1], d[2]);
    IwVector3d hit;
    const auto within = [&](const IwVector3d& c) {
        return (c - p0).LengthSquared() <= lengthSquared && (c - p1).LengthSquared() <= lengthSquared;
    };
    if (RayHit(p0, direction, hit) && within(hit)) {
        return true;
    }
    if (!RayHit(p0, -direction, hit)) {
        return false;
    }
    return within(hit);
}

bool OctTreeBox::LineHitsSphere(const IwVector3d& a, const IwVector3d& b) const {
    const IwVector3d centre = Centre();
    IwVector3d foot;
    if (!pntToLine1(centre, a, b - a, foot)) {
        return false;
    }
    return (foot - centre).LengthSquared() <= radiusSquared;
}
