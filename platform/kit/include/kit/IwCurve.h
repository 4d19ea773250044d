#pragma once

#include "kit/IwExtent.h"
#include "kit/IwObject.h"

#include <vector>

// A parametric curve in model space (3-D) or in a surface's parameter space (2-D, z = 0).
class IwCurve : public IwAObject {
public:
    using IwAObject::IwAObject;

    virtual IwExtent1d GetNaturalInterval() const = 0;
    virtual int GetDimension() const = 0;
    // values[0] = point, values[1..derivatives] = derivatives (derivatives 0..2) at parameter t, which is
    // clamped to the natural interval.
    virtual IwStatus Evaluate(double t, int derivatives, IwVector3d* values) const = 0;
    IwVector3d EvaluatePoint(double t) const;
    // Points of the curve over the interval (clamped to the natural interval), in parameter order, first and
    // last at the ends; every point lies on the curve.
    virtual void Tessellate(const IwExtent1d& interval, std::vector<IwVector3d>& points) const = 0;
    // A box that encloses the curve over its natural interval.
    virtual void CalculateBoundingBox(IwExtent3d& box) const = 0;
    virtual IwCurve* Clone(IwContext& context) const = 0;

    // Draws the curve over the interval as one polyline; option 1 adds a short tangent segment at every
    // tessellation point, each its own polyline.
    IwStatus DrawWDeriv(const IwExtent1d& interval, int option) const;
    IwStatus Draw() const { return DrawWDeriv(GetNaturalInterval(), 0); }

    int GetType() const override { return IwCurve_TYPE; }
    bool IsKindOf(int type) const override { return type == IwCurve_TYPE || IwAObject::IsKindOf(type); }
};
