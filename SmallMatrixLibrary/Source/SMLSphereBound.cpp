#include "sml/SMLBound.h"

#include "sml/SMLMath.h"
#include "sml/SMLXReport.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTiny = 1.1920929e-7f; // 2^-23

// A bound of the norm of the 3 x 3 part of m: the norm is at most sqrt(largest column sum times
// largest row sum of absolute values), which is exact for rotations by quarter turns and for scales.
double NormBound(SMLBoundTransform m) {
    double rowMax = 0.0, columnMax = 0.0;
    for (int i = 0; i < 3; ++i) {
        double row = 0.0, column = 0.0;
        for (int j = 0; j < 3; ++j) {
            row += std::fabs(double(m[i][j]));
            column += std::fabs(double(m[j][i]));
        }
        rowMax = std::max(rowMax, row);
        columnMax = std::max(columnMax, column);
    }
    return std::sqrt(rowMax * columnMax);
}

} // namespace

SMLBound* SMLSphereBound::Clone() const {
    return new SMLSphereBound(*this);
}

SMLBound* SMLSphereBound::Duplicate() const {
    return new SMLSphereBound(*this);
}

bool SMLSphereBound::IsOutsidePlanes(const SMLPlane* planes, int count) const {
    if (radius == 0.0f) {
        return true;
    }
    for (int i = 0; i < count; ++i) {
        if (planes[i].Distance(center) >= radius) {
            return true;
        }
    }
    return false;
}

void SMLSphereBound::SetFromBounds(const SMLBound* const* bounds, int count) {
    if (count > 0) {
        Set(bounds[0]);
        for (int i = 1; i < count; ++i) {
            Include(bounds[i]);
        }
    }
}

void SMLSphereBound::Set(const SMLBound* bound) {
    if (auto* sphere = dynamic_cast<const SMLSphereBound*>(bound)) {
        SetFromSphere(sphere);
    } else if (auto* box = dynamic_cast<const SMLBoxBound*>(bound)) {
        SetFromBox(box);
    }
}

void SMLSphereBound::SetFromBox(const SMLBoxBound* box) {
    if (box) {
        center = box->center;
        radius = SMLLength(box->halfExtent);
    }
}

void SMLSphereBound::SetFromSphere(const SMLSphereBound* sphere) {
    if (sphere) {
        center = sphere->center;
        radius = sphere->radius;
    }
}

void SMLSphereBound::SetFromBoxes(const SMLBoxBound* const* boxes, int count) {
    if (count > 0) {
        SMLBoxBound all(*boxes[0]);
        for (int i = 1; i < count; ++i) {
            all.IncludeBox(boxes[i]);
        }
        SetFromBox(&all);
    }
}

void SMLSphereBound::SetFromSpheres(const SMLSphereBound* const* spheres, int count) {
    int first = 0;
    while (first < count && !(spheres[first]->radius > kTiny)) {
        ++first;
    }
    if (first == count) {
        return;
    }
    SetFromSphere(spheres[first]);
    for (int i = first; i < count; ++i) {
        if (spheres[i]->radius > kTiny) {
            Merge(*spheres[i]);
        }
    }
}

void SMLSphereBound::SetFromPoints(const SMLVector3* points, int count) {
    if (count <= 0) {
        return;
    }
    SMLBoxBound box(points[0], SMLVector3());
    for (int i = 1; i < count; ++i) {
        box.IncludePoint(points[i]);
    }
    center = box.center;
    float largest = 0.0f;
    for (int i = 0; i < count; ++i) {
        largest = std::max(largest, SMLDistanceSquared(points[i], center));
    }
    radius = SMLSqrt(largest);
}

void SMLSphereBound::Include(const SMLBound* bound) {
    if (auto* sphere = dynamic_cast<const SMLSphereBound*>(bound)) {
        IncludeSphere(sphere);
    } else if (auto* box = dynamic_cast<const SMLBoxBound*>(bound)) {
        IncludeBox(box);
    }
}

void SMLSphereBound::IncludeSphere(const SMLSphereBound* sphere) {
    if (!sphere || !(sphere->radius > kTiny)) {
        return;
    }
    if (radius == 0.0f) {
        SetFromSphere(sphere);
        return;
    }
    Merge(*sphere);
}

// Steps shared by IncludeSphere and SetFromSpheres: the smallest sphere around both.
void SMLSphereBound::Merge(const SMLSphereBound& other) {
    SMLVector3 v;
    center.Subtract(other.center, v);
    const float distance = SMLLength(v);
    if (distance + radius < other.radius) {
        SetFromSphere(&other);
        return;
    }
    if (distance + other.radius <= radius) {
        return;
    }
    if (distance > kTiny) {
        center.SetScaleAdd((distance + radius - other.radius) / (2.0f * distance), v, other.center);
    }
    radius = (distance + other.radius + radius) * 0.5f;
}

void SMLSphereBound::IncludeBox(const SMLBoxBound* box) {
    if (!box) {
        return;
    }
    if (radius == 0.0f) {
        SetFromBox(box);
        return;
    }
    const SMLVector3& c = box->center;
    const SMLVector3& h = box->halfExtent;
    for (int corner = 0; corner < 8; ++corner) {
        // (+,+,+), (+,+,-), (+,-,+), ... (-,-,-)
        const float sx = corner & 4 ? -1.0f : 1.0f;
        const float sy = corner & 2 ? -1.0f : 1.0f;
        const float sz = corner & 1 ? -1.0f : 1.0f;
        SMLVector3 p;
        p.Set(c.x + sx * h.x, c.y + sy * h.y, c.z + sz * h.z);
        IncludePoint(p);
    }
}

void SMLSphereBound::IncludePoint(const SMLVector3& p) {
    SMLVector3 v;
    p.Subtract(center, v);
    const float q = v.LengthSquared();
    if (radius * radius >= q) {
        return;
    }
    const float length = SMLSqrt(q);
    const float t = (length - radius) / (2.0f * length);
    center.SetScaleAdd(t, v, center);
    radius = radius + (length - radius) * 0.5f;
}

bool SMLSphereBound::Contains(const SMLBound* bound) const {
    if (auto* sphere = dynamic_cast<const SMLSphereBound*>(bound)) {
        return ContainsSphere(sphere);
    }
    if (auto* box = dynamic_cast<const SMLBoxBound*>(bound)) {
        return ContainsBox(box);
    }
    return false;
}

bool SMLSphereBound::ContainsSphere(const SMLSphereBound* sphere) const {
    if (!sphere) {
        return false;
    }
    SMLVector3 v;
    sphere->center.Subtract(center, v);
    return SMLLength(v) + sphere->radius <= radius;
}

bool SMLSphereBound::ContainsBox(const SMLBoxBound* box) const {
    if (!box) {
        return false;
    }
    const SMLVector3& h = box->halfExtent;
    if (!(h.x >= 0.0f)) {
        return true; // an empty box
    }
    SMLVector3 lo, hi;
    box->center.Subtract(h, lo);
    box->center.Sum(h, hi);
    const float dx = std::max(SMLAbs(lo.x - center.x), SMLAbs(hi.x - center.x));
    const float dy = std::max(SMLAbs(lo.y - center.y), SMLAbs(hi.y - center.y));
    const float dz = std::max(SMLAbs(lo.z - center.z), SMLAbs(hi.z - center.z));
    return ContainsOffset(dx, dy, dz);
}

bool SMLSphereBound::ContainsPoint(const SMLVector3& p) const {
    return ContainsOffset(p.x - center.x, p.y - center.y, p.z - center.z);
}

bool SMLSphereBound::ContainsOffset(float dx, float dy, float dz) const {
    if (SMLAbs(dx) > radius || SMLAbs(dy) > radius || SMLAbs(dz) > radius) {
        return false;
    }
    const float r2 = radius * radius;
    const float x2 = dx * dx;
    if (x2 > r2) {
        return false;
    }
    const float xy2 = x2 + dy * dy;
    if (xy2 > r2) {
        return false;
    }
    return xy2 + dz * dz <= r2;
}

void SMLSphereBound::SetTransformed(const SMLBound* bound, SMLBoundTransform m) {
    SMLSphereBound source;
    if (auto* sphere = dynamic_cast<const SMLSphereBound*>(bound)) {
        source.SetFromSphere(sphere);
    } else if (auto* box = dynamic_cast<const SMLBoxBound*>(bound)) {
        source.SetFromBox(box);
    } else {
        return;
    }
    // The radius grows by a bound of how far m can stretch any vector, so every transformed point of
    // the source stays inside.
    center = SMLTransformPoint(m, source.center);
    radius = static_cast<float>(source.radius * NormBound(m));
}

bool SMLSphereBound::IntersectsSegment(const SMLSegment& segment, void*, void*) const {
    SMLVector3 p;
    center.Subtract(segment.start, p);
    const float c = p.LengthSquared() - radius * radius;
    if (c < 0.0f) {
        return true; // starts inside
    }
    const float b = -2.0f * segment.direction.Dot(p);
    const float disc = b * b - 4.0f * c;
    if (disc < 0.0f) {
        return false;
    }
    const float t = disc < kTiny ? -b / 2.0f : (-b - SMLSqrt(disc)) / 2.0f;
    if (t < 0.0f) {
        return false;
    }
    return t < segment.length;
}

bool SMLSphereBound::IntersectsSegmentBetween(const SMLVector3& p0, const SMLVector3& p1, void* x,
                                              void* y) const {
    return IntersectsSegment(SMLSegment(p0, p1), x, y);
}

void SMLSphereBound::AssignSame(const SMLBound& bound) {
    if (auto* sphere = dynamic_cast<const SMLSphereBound*>(&bound)) {
        SetFromSphere(sphere);
    }
}

void SMLSphereBound::AssignBox(const SMLBoxBound&) {
    SMLX_CHECK(false, "0");
}

void SMLSphereBound::AssignSphere(const SMLSphereBound& sphere) {
    SetFromSphere(&sphere);
}
