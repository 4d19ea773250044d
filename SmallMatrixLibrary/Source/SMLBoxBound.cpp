#include "sml/SMLBound.h"

#include "sml/SMLMath.h"
#include "sml/SMLXReport.h"

#include <algorithm>

namespace {

constexpr float kTiny = 1.1920929e-7f; // 2^-23

void FromRange(SMLBoxBound& box, const SMLVector3& lo, const SMLVector3& hi) {
    SMLVector3 sum;
    lo.Sum(hi, sum);
    sum.Scaled(0.5f, box.center);
    box.center.Subtract(lo, box.halfExtent);
}

// Corner of the box on the given sides: + per axis when the bit (4 x, 2 y, 1 z) is clear.
SMLVector3 Corner(const SMLBoxBound& box, int corner) {
    const SMLVector3& c = box.center;
    const SMLVector3& h = box.halfExtent;
    SMLVector3 p;
    p.Set(corner & 4 ? c.x - h.x : c.x + h.x, corner & 2 ? c.y - h.y : c.y + h.y,
          corner & 1 ? c.z - h.z : c.z + h.z);
    return p;
}

} // namespace

SMLBound* SMLBoxBound::Clone() const {
    return new SMLBoxBound(*this);
}

SMLBound* SMLBoxBound::Duplicate() const {
    return new SMLBoxBound(*this);
}

bool SMLBoxBound::IsOutsidePlanes(const SMLPlane* planes, int count) const {
    if (halfExtent.x < 0.0f) {
        return true;
    }
    for (int i = 0; i < count; ++i) {
        const SMLVector3& n = planes[i].normal;
        SMLVector3 q;
        q.Set(n.x > 0.0f ? center.x - halfExtent.x : center.x + halfExtent.x,
              n.y > 0.0f ? center.y - halfExtent.y : center.y + halfExtent.y,
              n.z > 0.0f ? center.z - halfExtent.z : center.z + halfExtent.z);
        if (n.x * q.x + n.y * q.y + n.z * q.z + planes[i].d > 0.0f) {
            return true;
        }
    }
    return false;
}

void SMLBoxBound::SetFromBounds(const SMLBound* const* bounds, int count) {
    if (count > 0) {
        Set(bounds[0]);
        for (int i = 1; i < count; ++i) {
            Include(bounds[i]);
        }
    }
}

void SMLBoxBound::Set(const SMLBound* bound) {
    if (auto* sphere = dynamic_cast<const SMLSphereBound*>(bound)) {
        SetFromSphere(sphere);
    } else if (auto* box = dynamic_cast<const SMLBoxBound*>(bound)) {
        SetFromBox(box);
    }
}

void SMLBoxBound::SetFromBox(const SMLBoxBound* box) {
    if (box) {
        center = box->center;
        halfExtent = box->halfExtent;
    }
}

void SMLBoxBound::SetFromSphere(const SMLSphereBound* sphere) {
    if (sphere) {
        center = sphere->center;
        halfExtent.Set(sphere->radius, sphere->radius, sphere->radius);
    }
}

void SMLBoxBound::SetFromBoxes(const SMLBoxBound* const* boxes, int count) {
    if (count > 0) {
        SetFromBox(boxes[0]);
        for (int i = 1; i < count; ++i) {
            IncludeBox(boxes[i]);
        }
    }
}

void SMLBoxBound::SetFromSpheres(const SMLSphereBound* const* spheres, int count) {
    SMLSphereBound all;
    all.SetFromSpheres(spheres, count);
    SetFromSphere(&all);
}

void SMLBoxBound::SetFromPoints(const SMLVector3* points, int count) {
    if (count <= 0) {
        return; // nothing to bound: the box stays as it was
    }
    center = points[0];
    halfExtent.Set(0.0f, 0.0f, 0.0f);
    for (int i = 1; i < count; ++i) {
        IncludePoint(points[i]);
    }
}

void SMLBoxBound::Include(const SMLBound* bound) {
    if (auto* sphere = dynamic_cast<const SMLSphereBound*>(bound)) {
        IncludeSphere(sphere);
    } else if (auto* box = dynamic_cast<const SMLBoxBound*>(bound)) {
        IncludeBox(box);
    }
}

void SMLBoxBound::IncludeSphere(const SMLSphereBound* sphere) {
    if (!sphere || !(sphere->radius > kTiny)) {
        return;
    }
    if (halfExtent.x > 0.0f || halfExtent.y > 0.0f || halfExtent.z > 0.0f) {
        SMLBoxBound box;
        box.SetFromSphere(sphere);
        IncludeBox(&box);
    } else {
        SetFromSphere(sphere);
    }
}

void SMLBoxBound::IncludeBox(const SMLBoxBound* box) {
    if (!box) {
        return;
    }
    const SMLVector3& h = box->halfExtent;
    if (h.x < 0.0f || h.y < 0.0f || h.z < 0.0f || h.x + h.y + h.z <= kTiny) {
        return;
    }
    if (!(halfExtent.x > 0.0f || halfExtent.y > 0.0f || halfExtent.z > 0.0f)) {
        SetFromBox(box);
        return;
    }
    SMLVector3 lo, hi, otherLo, otherHi;
    center.Subtract(halfExtent, lo);
    center.Sum(halfExtent, hi);
    box->center.Subtract(h, otherLo);
    box->center.Sum(h, otherHi);
    lo.Set(std::min(lo.x, otherLo.x), std::min(lo.y, otherLo.y), std::min(lo.z, otherLo.z));
    hi.Set(std::max(hi.x, otherHi.x), std::max(hi.y, otherHi.y), std::max(hi.z, otherHi.z));
    FromRange(*this, lo, hi);
}

void SMLBoxBound::IncludePoint(const SMLVector3& p) {
    SMLVector3 lo, hi;
    center.Subtract(halfExtent, lo);
    center.Sum(halfExtent, hi);
    lo.Set(p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z);
    hi.Set(p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z);
    FromRange(*this, lo, hi);
}

bool SMLBoxBound::Contains(const SMLBound* bound) const {
    if (auto* sphere = dynamic_cast<const SMLSphereBound*>(bound)) {
        return ContainsSphere(sphere);
    }
    if (auto* box = dynamic_cast<const SMLBoxBound*>(bound)) {
        return ContainsBox(box);
    }
    return false;
}

bool SMLBoxBound::ContainsSphere(const SMLSphereBound* sphere) const {
    if (!sphere) {
        return false;
    }
    const float r = sphere->radius;
    SMLVector3 extent, lo, hi;
    extent.Set(r, r, r);
    sphere->center.Sum(extent, hi);
    sphere->center.Subtract(extent, lo);
    return ContainsPoint(hi) && ContainsPoint(lo);
}

bool SMLBoxBound::ContainsBox(const SMLBoxBound* box) const {
    if (!box) {
        return false;
    }
    SMLVector3 lo, hi;
    box->center.Sum(box->halfExtent, hi);
    box->center.Subtract(box->halfExtent, lo);
    return ContainsPoint(hi) && ContainsPoint(lo);
}

bool SMLBoxBound::ContainsPoint(const SMLVector3& p) const {
    if (SMLAbs(center.x - p.x) > halfExtent.x) {
        return false;
    }
    if (SMLAbs(center.y - p.y) > halfExtent.y) {
        return false;
    }
    return SMLAbs(center.z - p.z) <= halfExtent.z;
}

void SMLBoxBound::SetTransformed(const SMLBound* bound, SMLBoundTransform m) {
    if (auto* box = dynamic_cast<const SMLBoxBound*>(bound)) {
        SetTransformedBox(*box, m);
    }
}

void SMLBoxBound::SetTransformedBox(const SMLBoxBound& box, SMLBoundTransform m) {
    const SMLBoxBound source(box); // box may be this one
    halfExtent.Set(0.0f, 0.0f, 0.0f);
    center = SMLTransformPoint(m, Corner(source, 0));
    for (int corner = 1; corner < 8; ++corner) {
        IncludePoint(SMLTransformPoint(m, Corner(source, corner)));
    }
}

// Slab test of the closed box against the points start + t * direction, 0 <= t <= length.
bool SMLBoxBound::IntersectsSegment(const SMLSegment& segment, void*, void*) const {
    if (halfExtent.x < 0.0f || halfExtent.y < 0.0f || halfExtent.z < 0.0f) {
        return false; // an empty box
    }
    const float* start = segment.start.Data();
    const float* direction = segment.direction.Data();
    const float* c = center.Data();
    const float* h = halfExtent.Data();
    float tNear = 0.0f, tFar = segment.length;
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = c[axis] - h[axis], hi = c[axis] + h[axis];
        if (direction[axis] == 0.0f) {
            if (start[axis] < lo || start[axis] > hi) {
                return false;
            }
            continue;
        }
        float t0 = (lo - start[axis]) / direction[axis];
        float t1 = (hi - start[axis]) / direction[axis];
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        if (tNear > tFar) {
            return false;
        }
    }
    return true;
}

bool SMLBoxBound::IntersectsSegmentBetween(const SMLVector3& p0, const SMLVector3& p1, void* x,
                                           void* y) const {
    return IntersectsSegment(SMLSegment(p0, p1), x, y);
}

void SMLBoxBound::AssignSame(const SMLBound& bound) {
    if (auto* box = dynamic_cast<const SMLBoxBound*>(&bound)) {
        SetFromBox(box);
    }
}

void SMLBoxBound::AssignBox(const SMLBoxBound& box) {
    SetFromBox(&box);
}

void SMLBoxBound::AssignSphere(const SMLSphereBound&) {
    SMLX_CHECK(false, "0");
}

void SMLBoxBound::UpdateCorners() {
    center.Subtract(halfExtent, minCorner);
    center.Sum(halfExtent, maxCorner);
    SMLVector3 d;
    halfExtent.Scaled(2.0f, d);
    const SMLVector3& m = minCorner;
    corners[0] = m;
    corners[1].Set(m.x, m.y, m.z + d.z);
    corners[2].Set(m.x, m.y + d.y, m.z + d.z);
    corners[3].Set(m.x + d.x, m.y, m.z + d.z);
    corners[4].Set(m.x + d.x, m.y, m.z);
    corners[5].Set(m.x, m.y + d.y, m.z);
    corners[6].Set(m.x + d.x, m.y + d.y, m.z);
    corners[7] = maxCorner;
}
