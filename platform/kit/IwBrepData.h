#pragma once

#include "kit/IwBrepTables.h"
#include "kit/IwCurve.h"
#include "kit/IwObject.h"
#include "kit/IwSurface.h"

// A B-rep in table form with the header values and the three geometry lists the rows refer to. A table
// form that was filled from a brep (not-owning flag set) leaves its curves and surfaces to the brep; any
// other owns and deletes them.
class IwBrepData : public IwObject {
public:
    IwBrepData(IwContext& context, int manifold);
    ~IwBrepData() override;

    int32_t m_lManifold = 1;
    int32_t m_lAllowComposites = 0;
    double m_dBrepTolerance = 0.0;
    uint32_t m_ulStartRegion = 0;
    double m_color[3] = {0.0, 0.0, 0.0};
    int m_bNotOwning = 0;
    IwBrepTables m_tables;
    IwTA<IwCurve*> m_uvCurves;
    IwTA<IwCurve*> m_curves3d;
    IwTA<IwSurface*> m_surfaces;
    IwAttributeIndexList m_brepAttributes;

    uint32_t GetRegionCount() const { return static_cast<uint32_t>(m_tables.regions.GetSize()); }

    int GetType() const override { return IwBrepData_TYPE; }
    bool IsKindOf(int type) const override { return type == IwBrepData_TYPE || IwObject::IsKindOf(type); }
};
