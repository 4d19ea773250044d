#pragma once

#include "kit/IwExtent.h"
#include "kit/IwObject.h"

#include <vector>

// A parametric surface.
class IwSurface : public IwAObject {
public:
    using IwAObject::IwAObject;

    virtual IwExtent2d GetNaturalUVDomain() const = 0;
    // Point and, when asked for, the first partial derivatives at (u, v), clamped to the domain.
    virtual IwStatus Evaluate(const IwVector2d& uv, IwVector3d& point, IwVector3d* du,
                              IwVector3d* dv) const = 0;
    IwVector3d EvaluatePoint(const IwVector2d& uv) const;
    // Unit normal du x dv; near a degenerate point it is taken a little inside the domain. Fails where the
    // surface has no normal.
    IwStatus EvaluateNormal(const IwVector2d& uv, IwVector3d& normal) const;
    // Parameters for tessellating the range in one direction (0 u, 1 v): its ends, the knots inside it and
    // subdivisions of curved spans, in increasing order.
    virtual void GetSampleParameters(int direction, const IwExtent1d& range,
                                     std::vector<double>& params) const = 0;
    // A box that encloses the surface over its natural domain.
    virtual void CalculateBoundingBox(IwExtent3d& box) const = 0;
    virtual IwSurface* Clone(IwContext& context) const = 0;

    // Draws the surface with the current drawing modes: its boundary curves (and, by topology mode, interior
    // iso-lines or normals) as polylines, and with OpenGL output on its shading or polygons.
    IwStatus Draw() const;

    int GetType() const override { return IwSurface_TYPE; }
    bool IsKindOf(int type) const override { return type == IwSurface_TYPE || IwAObject::IsKindOf(type); }
};
