#pragma once

#include "kit/IwCurve.h"
#include "kit/IwNurbsStore.h"

// NURBS curve on the kit's NURBS store.
class IwBSplineCurve : public IwCurve {
public:
    // Makes a curve from a store, which must pass IwNurbsCurveStore::Validate. dimension 2 or 3.
    IwBSplineCurve(IwContext& context, IwNurbsCurveStore store, int dimension);
    // Validates the store and makes the curve; the dimension is 3 when the first control point has a z.
    static IwStatus CreateFromStore(IwContext& context, IwNurbsCurveStore store, IwBSplineCurve*& curve);

    const IwNurbsCurveStore& GetStore() const { return m_store; }
    bool IsRational() const { return m_store.IsRational(); }

    IwExtent1d GetNaturalInterval() const override;
    int GetDimension() const override { return m_dimension; }
    IwStatus Evaluate(double t, int derivatives, IwVector3d* values) const override;
    void Tessellate(const IwExtent1d& interval, std::vector<IwVector3d>& points) const override;
    void CalculateBoundingBox(IwExtent3d& box) const override;
    IwCurve* Clone(IwContext& context) const override;

    int GetType() const override { return IwBSplineCurve_TYPE; }
    bool IsKindOf(int type) const override { return type == IwBSplineCurve_TYPE || IwCurve::IsKindOf(type); }

private:
    IwNurbsCurveStore m_store;
    int m_dimension;
};
