#include "kit/IwBrep.h"
#include "kit/IwAttributeLists.h"
#include "kit/IwBrepData.h"
#include "kit/IwCacheMgrBrep.h"

#include <algorithm>
#include <cmath>
#include <string>

IwBrep::IwBrep(IwContext& context) : IwAObject(context) {}

IwBrep::~IwBrep() {
    DeleteGeometry();
    iwattr_ReleaseTable(m_rowAttributes);
}

void IwBrep::ReplaceRowAttribute(const IwAttribute* attribute, IwAttribute* replacement) {
    for (IwAttribute*& entry : m_rowAttributes) {
        if (entry == attribute && replacement != nullptr) {
            replacement->AddRef();
            entry->Release();
            entry = replacement;
        }
    }
}

void IwBrep::DeleteGeometry() {
    DeleteAll(m_uvCurves);
    DeleteAll(m_curves3d);
    DeleteAll(m_surfaces);
}

IwStatus IwBrep::SetTolerance(double tolerance) {
    if (!std::isfinite(tolerance) || tolerance <= 0.0) {
        iwos_ErrorMessage(IW_ERR_GENERAL, __FILE__, __LINE__, "B-rep tolerance must be a number above 0");
        return IW_ERR_GENERAL;
    }
    m_tolerance = tolerance;
    return IW_SUCCESS;
}

IwStatus IwBrep::CalculateBoundingBox(IwExtent3d& box) const {
    IwCacheMgrBrep* cache = IwCacheMgrBrep::GetCurrent();
    if (cache != nullptr && cache->FindBrepBox(GetSerial(), box)) {
        return IW_SUCCESS;
    }
    IwExtent3d result;
    // Edges lie in the refined hulls of their curves' control points; faces as trimmed add the points of
    // their tessellation, which reach the trim curves. The edges come first: the faces' spans that lie inside
    // their box need no points.
    for (const IwEdgeData& edge : m_tables.edges) {
        IwExtent3d part;
        m_curves3d[static_cast<int>(edge.curve)]->CalculateBoundingBox(part);
        result.Union(part, result);
    }
    for (const IwVertexData& vertex : m_tables.vertices) {
        result.AddPoint(vertex.point);
    }
    for (int f = 0; f < m_tables.faces.GetSize(); ++f) {
        IwTrimLoops loops;
        const IwExtent2d domain = GetFaceRegion(f, loops);
        iwtess_SurfaceRegionExtent(*m_surfaces[static_cast<int>(m_tables.faces[f].surface)], domain, loops,
                                   result);
    }
    box = result;
    if (cache != nullptr) {
        cache->StoreBrepBox(GetSerial(), box);
    }
    return IW_SUCCESS;
}

namespace {

// Points the rows' attribute-index lists at a table of their own: each attribute that a list names in
// attributes gets one entry, in the order the rows first name it. Empty lists become absent ones. False,
// with why, when a list names an index that attributes does not hold.
bool OwnRowAttributes(IwBrepTables& tables, const IwAttributeTable* attributes, IwAttributeTable& own,
                      std::string& why) {
    bool ok = true;
    iwbrep_ForEachAttributeList(tables, [&](IwAttributeIndexList& list) {
        if (!ok || !list) {
            return;
        }
        if (list->IsEmpty()) {
            list.reset();
            return;
        }
        for (uint32_t& index : *list) {
            IwAttribute* attribute = nullptr;
            if (attributes != nullptr && index < static_cast<uint32_t>(attributes->GetSize())) {
                attribute = (*attributes)[static_cast<int>(index)];
            }
            if (attribute == nullptr) {
                why = "a row names attribute " + std::to_string(index) + ", which the attribute table lacks";
                ok = false;
                return;
            }
            int mine = own.Find(attribute);
            if (mine < 0) {
                mine = own.Add(attribute);
            }
            index = static_cast<uint32_t>(mine);
        }
    });
    return ok;
}

} // namespace

IwStatus IwBrep::AdoptTopology(IwBrepTables tables, IwTA<IwCurve*> uvCurves, IwTA<IwCurve*> curves3d,
                               IwTA<IwSurface*> surfaces, const IwAttributeTable* attributes) {
    std::string why;
    bool geometryPresent =
        std::none_of(uvCurves.begin(), uvCurves.end(), [](auto* c) { return c == nullptr; }) &&
        std::none_of(curves3d.begin(), curves3d.end(), [](auto* c) { return c == nullptr; }) &&
        std::none_of(surfaces.begin(), surfaces.end(), [](auto* s) { return s == nullptr; });
    IwStatus status = geometryPresent ? iwbrep_ValidateTables(tables, uvCurves.GetSize(), curves3d.GetSize(),
                                                              surfaces.GetSize(), why)
                                      : IW_ERR_GENERAL;
    if (!geometryPresent) {
        why = "missing curve or surface";
    }
    IwAttributeTable rowAttributes;
    if (status == IW_SUCCESS && !OwnRowAttributes(tables, attributes, rowAttributes, why)) {
        status = IW_ERR_GENERAL;
    }
    if (status == IW_SUCCESS) {
        for (const IwCurve* curve : uvCurves) {
            if (curve->GetDimension() != 2) {
                status = IW_ERR_GENERAL;
                why = "UV curve is not two-dimensional";
            }
        }
    }
    if (status != IW_SUCCESS) {
        DeleteAll(uvCurves);
        DeleteAll(curves3d);
        DeleteAll(surfaces);
        iwos_ErrorMessage(status, __FILE__, __LINE__, ("Invalid B-rep topology: " + why).c_str());
        return status;
    }
    DeleteGeometry();
    for (IwAttribute* attribute : rowAttributes) {
        attribute->AddRef();
    }
    iwattr_ReleaseTable(m_rowAttributes);
    m_rowAttributes = std::move(rowAttributes);
    m_tables = std::move(tables);
    m_uvCurves = std::move(uvCurves);
    m_curves3d = std::move(curves3d);
    m_surfaces = std::move(surfaces);
    Touch();
    return IW_SUCCESS;
}

IwStatus IwBrep::MakeTopologyFromData(const IwBrepData& data, const IwAttributeTable* attributes) {
    IwTA<IwCurve*> uvCurves, curves3d;
    IwTA<IwSurface*> surfaces;
    for (const IwCurve* curve : data.m_uvCurves) {
        uvCurves.Add(curve != nullptr ? curve->Clone(GetContext()) : nullptr);
    }
    for (const IwCurve* curve : data.m_curves3d) {
        curves3d.Add(curve != nullptr ? curve->Clone(GetContext()) : nullptr);
    }
    for (const IwSurface* surface : data.m_surfaces) {
        surfaces.Add(surface != nullptr ? surface->Clone(GetContext()) : nullptr);
    }
    IwStatus status = AdoptTopology(data.m_tables, std::move(uvCurves), std::move(curves3d),
                                    std::move(surfaces), attributes);
    if (status != IW_SUCCESS) {
        return status;
    }
    if (std::isfinite(data.m_dBrepTolerance) && data.m_dBrepTolerance > 0.0) {
        m_tolerance = data.m_dBrepTolerance;
    }
    m_allowComposites = data.m_lAllowComposites;
    return IW_SUCCESS;
}

void IwBrep::GetFaceTrimLoops(int faceIndex, std::vector<std::vector<IwVector2d>>& loops) const {
    loops.clear();
    IwCacheMgrBrep* cache = IwCacheMgrBrep::GetCurrent();
    if (cache != nullptr && cache->FindFaceTrim(GetSerial(), faceIndex, loops)) {
        return;
    }
    const IwFaceData& face = m_tables.faces[faceIndex];
    bool complete = true;
    for (uint32_t l = 0; complete && l < face.numberOfLoops; ++l) {
        const IwLoopData& loop = m_tables.loops[static_cast<int>(face.outerLoop + l)];
        if (loop.kind != IW_LOOP_EDGEUSE) {
            continue;
        }
        std::vector<IwVector2d> polygon;
        for (uint32_t k = 0; k < loop.numberOfEdgeuses; ++k) {
            const IwEUData& eu = m_tables.edgeuses[static_cast<int>(loop.startEdgeuse + k)];
            if (eu.uvCurve == IW_NO_UV_CURVE) {
                if (eu.kind == IW_EU_VERTEX_AT_POLE || eu.kind == IW_EU_VERTEX) {
                    continue;
                }
                complete = false;
                break;
            }
            const IwCurve* uv = m_uvCurves[static_cast<int>(eu.uvCurve)];
            std::vector<IwVector3d> points;
            uv->Tessellate(uv->GetNaturalInterval(), points);
            if (eu.orientation == 0) {
                std::reverse(points.begin(), points.end());
            }
            for (const IwVector3d& p : points) {
                IwVector2d q(p.x, p.y);
                if (polygon.empty() || !(polygon.back() == q)) {
                    polygon.push_back(q);
                }
            }
        }
        if (complete && polygon.size() >= 3) {
            loops.push_back(std::move(polygon));
        }
    }
    if (!complete) {
        loops.clear();
    }
    if (cache != nullptr) {
        cache->StoreFaceTrim(GetSerial(), faceIndex, loops);
    }
}
