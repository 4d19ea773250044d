#pragma once

#include "kit/IwNurbsStore.h"
#include "kit/IwSurface.h"

// NURBS surface on the kit's NURBS store.
class IwBSplineSurface : public IwSurface {
public:
    // Makes a surface from a store, which must pass IwNurbsSurfaceStore::Validate.
    IwBSplineSurface(IwContext& context, IwNurbsSurfaceStore store);
    static IwStatus CreateFromStore(IwContext& context, IwNurbsSurfaceStore store,
                                    IwBSplineSurface*& surface);

    const IwNurbsSurfaceStore& GetStore() const { return m_store; }
    bool IsRational() const { return m_store.IsRational(); }

    IwExtent2d GetNaturalUVDomain() const override;
    IwStatus Evaluate(const IwVector2d& uv, IwVector3d& point, IwVector3d* du, IwVector3d* dv) const override;
    void GetSampleParameters(int direction, const IwExtent1d& range,
                             std::vector<double>& params) const override;
    void CalculateBoundingBox(IwExtent3d& box) const override;
    IwSurface* Clone(IwContext& context) const override;

    int GetType() const override { return IwBSplineSurface_TYPE; }
    bool IsKindOf(int type) const override {
        return type == IwBSplineSurface_TYPE || IwSurface::IsKindOf(type);
    }

private:
    IwNurbsSurfaceStore m_store;
    bool m_flat; // all control points in one plane
};

// The points of a surface at the crossings of fixed parameter lines, each the same as Evaluate gives, with
// the basis functions worked out once per line.
class IwBSplineGrid {
public:
    IwBSplineGrid(const IwBSplineSurface& surface, const std::vector<double>& us,
                  const std::vector<double>& vs);
    // The point at (us[i], vs[j]).
    IwVector3d Point(size_t i, size_t j) const;

private:
    struct Line {
        int span;
        double basis[IW_MAX_DEGREE + 1];
    };
    static std::vector<Line> Lines(const std::vector<double>& ts, double lo, double hi, int n, int p,
                                   const std::vector<double>& knots);
    const IwNurbsSurfaceStore& m_store;
    std::vector<Line> m_u, m_v;
};
