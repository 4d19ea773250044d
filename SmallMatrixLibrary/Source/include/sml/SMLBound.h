// Bounding volumes: an abstract bound with a sphere and an axis-aligned box, plus planes and segments.
#pragma once

#include "sml/SMLVector3.h"

class SMLSphereBound;
class SMLBoxBound;

// normal . p + d is the signed distance of p; the positive side counts as outside.
struct SMLPlane {
    SMLVector3 normal;
    float d = 0.0f;

    float Distance(const SMLVector3& p) const;
};

// From start to end, with the unit direction and the length. The two points must lie further apart
// than FLT_EPSILON.
struct SMLSegment {
    SMLVector3 start;
    SMLVector3 end;
    SMLVector3 direction;
    float length = 0.0f;

    SMLSegment(const SMLVector3& p0, const SMLVector3& p1);
};

// Transforms are row-major rows of four floats of which the first three rows are used.
using SMLBoundTransform = const float (*)[4];

// (m00 x + m01 y + m02 z + m03, m10 x + ..., m20 x + ...).
SMLVector3 SMLTransformPoint(SMLBoundTransform m, const SMLVector3& p);

class SMLBound {
public:
    SMLVector3 center;

    SMLBound() = default;
    explicit SMLBound(const SMLVector3& c) : center(c) {}
    SMLBound(const SMLBound& other) : center(other.center) {}
    SMLBound& operator=(const SMLBound&) = delete;
    virtual ~SMLBound();

    // A new object of the same class holding a copy; the caller deletes it.
    virtual SMLBound* Clone() const = 0;
    virtual SMLBound* Duplicate() const = 0;
    virtual bool IsOutsidePlanes(const SMLPlane* planes, int count) const = 0;
    virtual void SetFromBounds(const SMLBound* const* bounds, int count) = 0;
    virtual void Set(const SMLBound* bound) = 0;
    virtual void SetFromBox(const SMLBoxBound* box) = 0;
    virtual void SetFromSphere(const SMLSphereBound* sphere) = 0;
    virtual void SetFromBoxes(const SMLBoxBound* const* boxes, int count) = 0;
    virtual void SetFromSpheres(const SMLSphereBound* const* spheres, int count) = 0;
    virtual void SetFromPoints(const SMLVector3* points, int count) = 0;
    virtual void Include(const SMLBound* bound) = 0;
    virtual void IncludeSphere(const SMLSphereBound* sphere) = 0;
    virtual void IncludeBox(const SMLBoxBound* box) = 0;
    virtual void IncludePoint(const SMLVector3& p) = 0;
    virtual bool Contains(const SMLBound* bound) const = 0;
    virtual bool ContainsSphere(const SMLSphereBound* sphere) const = 0;
    virtual bool ContainsBox(const SMLBoxBound* box) const = 0;
    virtual bool ContainsPoint(const SMLVector3& p) const = 0;
    virtual void SetTransformed(const SMLBound* bound, SMLBoundTransform m) = 0;
    // The two further arguments are not read.
    virtual bool IntersectsSegment(const SMLSegment& segment, void* x, void* y) const = 0;
    virtual bool IntersectsSegmentBetween(const SMLVector3& p0, const SMLVector3& p1, void* x,
                                          void* y) const = 0;
    virtual void Reserved1(void*) {}
    virtual void Reserved2(void*) {}
    virtual void AssignSame(const SMLBound& bound) = 0;
    virtual void AssignBox(const SMLBoxBound& box) = 0;
    virtual void AssignSphere(const SMLSphereBound& sphere) = 0;
};

class SMLSphereBound : public SMLBound {
public:
    float radius = 0.0f;

    SMLSphereBound() = default;
    SMLSphereBound(const SMLVector3& c, float r) : SMLBound(c), radius(r) {}
    SMLSphereBound(const SMLSphereBound& other) : SMLBound(other), radius(other.radius) {}

    SMLBound* Clone() const override;
    SMLBound* Duplicate() const override;
    bool IsOutsidePlanes(const SMLPlane* planes, int count) const override;
    void SetFromBounds(const SMLBound* const* bounds, int count) override;
    void Set(const SMLBound* bound) override;
    void SetFromBox(const SMLBoxBound* box) override;
    void SetFromSphere(const SMLSphereBound* sphere) override;
    void SetFromBoxes(const SMLBoxBound* const* boxes, int count) override;
    void SetFromSpheres(const SMLSphereBound* const* spheres, int count) override;
    void SetFromPoints(const SMLVector3* points, int count) override;
    void Include(const SMLBound* bound) override;
    void IncludeSphere(const SMLSphereBound* sphere) override;
    void IncludeBox(const SMLBoxBound* box) override;
    void IncludePoint(const SMLVector3& p) override;
    bool Contains(const SMLBound* bound) const override;
    bool ContainsSphere(const SMLSphereBound* sphere) const override;
    bool ContainsBox(const SMLBoxBound* box) const override;
    bool ContainsPoint(const SMLVector3& p) const override;
    void SetTransformed(const SMLBound* bound, SMLBoundTransform m) override;
    bool IntersectsSegment(const SMLSegment& segment, void* x, void* y) const override;
    bool IntersectsSegmentBetween(const SMLVector3& p0, const SMLVector3& p1, void* x,
                                  void* y) const override;
    void AssignSame(const SMLBound& bound) override;
    void AssignBox(const SMLBoxBound& box) override;
    void AssignSphere(const SMLSphereBound& sphere) override;
    // Whether the offset (dx, dy, dz) from the center lies within the radius.
    virtual bool ContainsOffset(float dx, float dy, float dz) const;

private:
    void Merge(const SMLSphereBound& other);
};

class SMLBoxBound : public SMLBound {
public:
    SMLVector3 halfExtent;
    // Filled only by UpdateCorners.
    SMLVector3 minCorner;
    SMLVector3 maxCorner;
    SMLVector3 corners[8];

    SMLBoxBound() = default;
    SMLBoxBound(const SMLVector3& c, const SMLVector3& h) : SMLBound(c), halfExtent(h) {}
    SMLBoxBound(const SMLBoxBound& other) : SMLBound(other), halfExtent(other.halfExtent) {}

    SMLBound* Clone() const override;
    SMLBound* Duplicate() const override;
    bool IsOutsidePlanes(const SMLPlane* planes, int count) const override;
    void SetFromBounds(const SMLBound* const* bounds, int count) override;
    void Set(const SMLBound* bound) override;
    void SetFromBox(const SMLBoxBound* box) override;
    void SetFromSphere(const SMLSphereBound* sphere) override;
    void SetFromBoxes(const SMLBoxBound* const* boxes, int count) override;
    void SetFromSpheres(const SMLSphereBound* const* spheres, int count) override;
    void SetFromPoints(const SMLVector3* points, int count) override;
    void Include(const SMLBound* bound) override;
    void IncludeSphere(const SMLSphereBound* sphere) override;
    void IncludeBox(const SMLBoxBound* box) override;
    void IncludePoint(const SMLVector3& p) override;
    bool Contains(const SMLBound* bound) const override;
    bool ContainsSphere(const SMLSphereBound* sphere) const override;
    bool ContainsBox(const SMLBoxBound* box) const override;
    bool ContainsPoint(const SMLVector3& p) const override;
    void SetTransformed(const SMLBound* bound, SMLBoundTransform m) override;
    bool IntersectsSegment(const SMLSegment& segment, void* x, void* y) const override;
    bool IntersectsSegmentBetween(const SMLVector3& p0, const SMLVector3& p1, void* x,
                                  void* y) const override;
    void AssignSame(const SMLBound& bound) override;
    void AssignBox(const SMLBoxBound& box) override;
    void AssignSphere(const SMLSphereBound& sphere) override;

    // The axis-aligned box of the eight corners of box under m.
    void SetTransformedBox(const SMLBoxBound& box, SMLBoundTransform m);
    void UpdateCorners();
};
