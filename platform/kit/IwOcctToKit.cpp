#include "IwOcctToKit.h"
#include "kit/IwBSplineCurve.h"
#include "kit/IwBSplineSurface.h"

#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2dConvert_ApproxCurve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <GeomConvert_ApproxSurface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Kit geometry made so far; deleted unless handed on.
struct GeometryLists {
    IwTA<IwCurve*> uvCurves;
    IwTA<IwCurve*> curves3d;
    IwTA<IwSurface*> surfaces;
    ~GeometryLists() {
        DeleteAll(uvCurves);
        DeleteAll(curves3d);
        DeleteAll(surfaces);
    }
};

// Copies OpenCASCADE's flat knot sequence into a store's knot vector of the same length.
bool CopyKnots(const TColStd_Array1OfReal& from, std::vector<double>& to) {
    if (from.Length() != static_cast<int>(to.size())) {
        return false;
    }
    for (int i = 0; i < from.Length(); ++i) {
        to[i] = from(from.Lower() + i);
    }
    return true;
}

IwPoint4d ControlPoint(const gp_Pnt& p, double w) {
    return {p.X(), p.Y(), p.Z(), w};
}
IwPoint4d ControlPoint(const gp_Pnt2d& p, double w) {
    return {p.X(), p.Y(), IW_NO_Z, w};
}

// A model-space or parameter-space B-spline curve as a kit curve; a periodic one is made non-periodic first.
template <typename BSplineCurve>
IwStatus StoreFromCurve(IwContext& context, const Handle(BSplineCurve) & source, IwCurve*& curve) {
    Handle(BSplineCurve) c = Handle(BSplineCurve)::DownCast(source->Copy());
    if (c->IsPeriodic()) {
        c->SetNotPeriodic();
    }
    IwNurbsCurveStore store;
    IwStatus status = store.Allocate(c->NbPoles() - 1, c->Degree());
    if (status != IW_SUCCESS) {
        return status;
    }
    const bool rational = c->IsRational();
    for (int i = 0; i < c->NbPoles(); ++i) {
        store.controlPoints[i] = ControlPoint(c->Pole(i + 1), rational ? c->Weight(i + 1) : IW_NO_WEIGHT);
    }
    if (!CopyKnots(c->KnotSequence(), store.knots)) {
        return IW_ERR_GENERAL;
    }
    IwBSplineCurve* made = nullptr;
    status = IwBSplineCurve::CreateFromStore(context, std::move(store), made);
    curve = made;
    return status;
}

IwStatus StoreFromSurface(IwContext& context, Handle(Geom_BSplineSurface) source, IwSurface*& surface) {
    Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(source->Copy());
    if (s->IsUPeriodic()) {
        s->SetUNotPeriodic();
    }
    if (s->IsVPeriodic()) {
        s->SetVNotPeriodic();
    }
    IwNurbsSurfaceStore store;
    IwStatus status = store.Allocate(s->NbUPoles() - 1, s->NbVPoles() - 1, s->UDegree(), s->VDegree());
    if (status != IW_SUCCESS) {
        return status;
    }
    const bool rational = s->IsURational() || s->IsVRational();
    for (int i = 0; i < s->NbUPoles(); ++i) {
        for (int j = 0; j < s->NbVPoles(); ++j) {
            store.At(i, j) =
                ControlPoint(s->Pole(i + 1, j + 1), rational ? s->Weight(i + 1, j + 1) : IW_NO_WEIGHT);
        }
    }
    if (!CopyKnots(s->UKnotSequence(), store.knotsU) || !CopyKnots(s->VKnotSequence(), store.knotsV)) {
        return IW_ERR_GENERAL;
    }
    IwBSplineSurface* made = nullptr;
    status = IwBSplineSurface::CreateFromStore(context, std::move(store), made);
    surface = made;
    return status;
}

// The curve over [first, last] as a B-spline, exactly where OpenCASCADE can convert it, else approximated.
Handle(Geom_BSplineCurve) ToBSpline(const Handle(Geom_Curve) & curve, double first, double last) {
    Handle(Geom_BSplineCurve) bs = Handle(Geom_BSplineCurve)::DownCast(curve);
    if (!bs.IsNull() && std::abs(bs->FirstParameter() - first) < Precision::PConfusion() &&
        std::abs(bs->LastParameter() - last) < Precision::PConfusion()) {
        return bs;
    }
    Handle(Geom_TrimmedCurve) trimmed = new Geom_TrimmedCurve(curve, first, last);
    try {
        return GeomConvert::CurveToBSplineCurve(trimmed);
    } catch (const Standard_Failure&) {
        GeomConvert_ApproxCurve approx(trimmed, 1e-6, GeomAbs_C2, 100, 9);
        return approx.HasResult() ? approx.Curve() : Handle(Geom_BSplineCurve)();
    }
}

Handle(Geom2d_BSplineCurve) ToBSpline2d(const Handle(Geom2d_Curve) & curve, double first, double last) {
    Handle(Geom2d_BSplineCurve) bs = Handle(Geom2d_BSplineCurve)::DownCast(curve);
    if (!bs.IsNull() && std::abs(bs->FirstParameter() - first) < Precision::PConfusion() &&
        std::abs(bs->LastParameter() - last) < Precision::PConfusion()) {
        return bs;
    }
    Handle(Geom2d_TrimmedCurve) trimmed = new Geom2d_TrimmedCurve(curve, first, last);
    try {
        return Geom2dConvert::CurveToBSplineCurve(trimmed);
    } catch (const Standard_Failure&) {
        Geom2dConvert_ApproxCurve approx(trimmed, 1e-7, GeomAbs_C2, 100, 9);
        return approx.HasResult() ? approx.Curve() : Handle(Geom2d_BSplineCurve)();
    }
}

int IndexOf(const TopTools_IndexedMapOfShape& map, const TopoDS_Shape& shape) {
    return shape.IsNull() ? -1 : map.FindIndex(shape) - 1;
}

} // namespace

IwStatus iwocct_CurveFromEdge(IwContext& context, const TopoDS_Edge& edge, IwCurve*& curve,
                              std::string& why) {
    double first = 0.0, last = 0.0;
    TopoDS_Edge forward = TopoDS::Edge(edge.Oriented(TopAbs_FORWARD));
    Handle(Geom_Curve) c = BRep_Tool::Curve(forward, first, last);
    if (c.IsNull()) {
        BRepLib::BuildCurve3d(forward);
        c = BRep_Tool::Curve(forward, first, last);
    }
    if (c.IsNull()) {
        why = "an edge has no model-space curve";
        return IW_ERR_GENERAL;
    }
    Handle(Geom_BSplineCurve) bs = ToBSpline(c, first, last);
    if (bs.IsNull()) {
        why = "an edge curve cannot be converted to NURBS";
        return IW_ERR_GENERAL;
    }
    IwStatus status = StoreFromCurve(context, bs, curve);
    if (status != IW_SUCCESS) {
        why = "an edge curve exceeds the kit's NURBS limits";
    }
    return status;
}

IwStatus iwocct_SurfaceFromFace(IwContext& context, const TopoDS_Face& face, IwSurface*& surface,
                                std::string& why) {
    Handle(Geom_Surface) s = BRep_Tool::Surface(face);
    if (s.IsNull()) {
        why = "a face has no surface";
        return IW_ERR_GENERAL;
    }
    double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
    BRepTools::UVBounds(face, u1, u2, v1, v2);
    Handle(Geom_Surface) basis = s;
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(s); !trimmed.IsNull()) {
        basis = trimmed->BasisSurface();
    }
    Handle(Geom_BSplineSurface) bs = Handle(Geom_BSplineSurface)::DownCast(basis);
    if (bs.IsNull()) {
        if (!(u1 < u2 && v1 < v2) || Precision::IsInfinite(u1) || Precision::IsInfinite(u2) ||
            Precision::IsInfinite(v1) || Precision::IsInfinite(v2)) {
            why = "a face has no finite parameter bounds";
            return IW_ERR_GENERAL;
        }
        Handle(Geom_RectangularTrimmedSurface) bounded =
            new Geom_RectangularTrimmedSurface(basis, u1, u2, v1, v2);
        try {
            bs = GeomConvert::SurfaceToBSplineSurface(bounded);
        } catch (const Standard_Failure&) {
            GeomConvert_ApproxSurface approx(bounded, 1e-5, GeomAbs_C1, GeomAbs_C1, 9, 9, 100, 0);
            if (approx.HasResult()) {
                bs = approx.Surface();
            }
        }
    }
    if (bs.IsNull()) {
        why = "a surface cannot be converted to NURBS";
        return IW_ERR_GENERAL;
    }
    IwStatus status = StoreFromSurface(context, bs, surface);
    if (status != IW_SUCCESS) {
        why = "a surface exceeds the kit's NURBS limits";
    }
    return status;
}

IwStatus iwocct_BrepFromShape(IwContext& context, const TopoDS_Shape& shape, IwBrep*& brep,
                              std::string& why) {
    TopTools_IndexedMapOfShape faceMap, edgeMap, vertexMap, solidMap;
    TopExp::MapShapes(shape, TopAbs_FACE, faceMap);
    if (faceMap.Extent() == 0) {
        why = "the shape has no faces";
        return IW_ERR_GENERAL;
    }
    for (int f = 1; f <= faceMap.Extent(); ++f) {
        TopExp::MapShapes(faceMap(f), TopAbs_EDGE, edgeMap);
        TopExp::MapShapes(faceMap(f), TopAbs_VERTEX, vertexMap);
    }
    TopExp::MapShapes(shape, TopAbs_SOLID, solidMap);

    GeometryLists geometry;
    IwBrepTables t;
    double maxTolerance = 0.0;

    for (int v = 1; v <= vertexMap.Extent(); ++v) {
        TopoDS_Vertex vertex = TopoDS::Vertex(vertexMap(v));
        gp_Pnt p = BRep_Tool::Pnt(vertex);
        IwVertexData row;
        row.tolerance = BRep_Tool::Tolerance(vertex);
        row.point.Set(p.X(), p.Y(), p.Z());
        maxTolerance = std::max(maxTolerance, row.tolerance);
        t.vertices.Add(row);
    }

    // Edge rows for all edges but degenerate ones (which become vertex-at-pole edgeuses).
    std::vector<int> edgeRow(edgeMap.Extent(), -1);
    std::vector<bool> primarySet;
    for (int e = 1; e <= edgeMap.Extent(); ++e) {
        TopoDS_Edge edge = TopoDS::Edge(edgeMap(e).Oriented(TopAbs_FORWARD));
        if (BRep_Tool::Degenerated(edge)) {
            continue;
        }
        IwCurve* curve = nullptr;
        IwStatus status = iwocct_CurveFromEdge(context, edge, curve, why);
        if (status != IW_SUCCESS) {
            return status;
        }
        IwEdgeData row;
        row.tolerance = BRep_Tool::Tolerance(edge);
        row.interval = curve->GetNaturalInterval();
        row.curve = static_cast<uint32_t>(geometry.curves3d.Add(curve));
        int start = IndexOf(vertexMap, TopExp::FirstVertex(edge));
        int end = IndexOf(vertexMap, TopExp::LastVertex(edge));
        if (start < 0 || end < 0) {
            why = "an edge has no vertices";
            return IW_ERR_GENERAL;
        }
        row.startVertex = static_cast<uint32_t>(start);
        row.endVertex = static_cast<uint32_t>(end);
        maxTolerance = std::max(maxTolerance, row.tolerance);
        edgeRow[e - 1] = t.edges.Add(row);
        primarySet.push_back(false);
    }

    // Faces with their loops and edgeuses.
    for (int f = 1; f <= faceMap.Extent(); ++f) {
        TopoDS_Face face = TopoDS::Face(faceMap(f).Oriented(TopAbs_FORWARD));
        IwSurface* surface = nullptr;
        IwStatus status = iwocct_SurfaceFromFace(context, face, surface, why);
        if (status != IW_SUCCESS) {
            return status;
        }
        IwFaceData faceRow;
        faceRow.tolerance = BRep_Tool::Tolerance(face);
        faceRow.surface = static_cast<uint32_t>(geometry.surfaces.Add(surface));
        faceRow.outerLoop = static_cast<uint32_t>(t.loops.GetSize());
        double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
        BRepTools::UVBounds(face, u1, u2, v1, v2);
        faceRow.uvDomain = IwExtent2d(u1, v1, u2, v2);
        maxTolerance = std::max(maxTolerance, faceRow.tolerance);

        std::vector<TopoDS_Wire> wires;
        TopoDS_Wire outer = BRepTools::OuterWire(face);
        if (!outer.IsNull()) {
            wires.push_back(outer);
        }
        for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
            if (outer.IsNull() || !w.Current().IsSame(outer)) {
                wires.push_back(TopoDS::Wire(w.Current()));
            }
        }
        for (const TopoDS_Wire& wire : wires) {
            const int loopRow = t.loops.GetSize();
            IwLoopData loop;
            loop.kind = IW_LOOP_EDGEUSE;
            loop.startEdgeuse = static_cast<uint32_t>(t.edgeuses.GetSize());
            std::vector<TopoDS_Edge> edges;
            for (BRepTools_WireExplorer we(wire, face); we.More(); we.Next()) {
                edges.push_back(we.Current());
            }
            if (edges.empty()) {
                for (TopExp_Explorer ex(wire, TopAbs_EDGE); ex.More(); ex.Next()) {
                    edges.push_back(TopoDS::Edge(ex.Current()));
                }
            }
            for (const TopoDS_Edge& edge : edges) {
                IwEUData eu;
                eu.loop = static_cast<uint32_t>(loopRow);
                eu.orientation = edge.Orientation() == TopAbs_REVERSED ? 0 : 1;
                int e = IndexOf(edgeMap, edge);
                if (e < 0) {
                    why = "a loop edge is missing from the edge map";
                    return IW_ERR_GENERAL;
                }
                if (edgeRow[e] < 0) {
                    eu.kind = IW_EU_VERTEX_AT_POLE;
                    eu.vertex =
                        static_cast<uint32_t>(std::max(0, IndexOf(vertexMap, TopExp::FirstVertex(edge))));
                } else {
                    eu.kind = IW_EU_EDGE;
                    eu.edge = static_cast<uint32_t>(edgeRow[e]);
                }
                double first = 0.0, last = 0.0;
                Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
                if (!pcurve.IsNull()) {
                    Handle(Geom2d_BSplineCurve) bs = ToBSpline2d(pcurve, first, last);
                    IwCurve* uv = nullptr;
                    if (!bs.IsNull() && StoreFromCurve(context, bs, uv) == IW_SUCCESS) {
                        eu.uvCurve = static_cast<uint32_t>(geometry.uvCurves.Add(uv));
                    }
                }
                int row = t.edgeuses.Add(eu);
                if (eu.kind == IW_EU_EDGE && !primarySet[eu.edge]) {
                    t.edges[static_cast<int>(eu.edge)].primaryEdgeuse = row;
                    primarySet[eu.edge] = true;
                }
            }
            const int count = static_cast<int>(edges.size());
            loop.numberOfEdgeuses = static_cast<uint32_t>(count);
            for (int k = 0; k < count; ++k) {
                IwEUData& eu = t.edgeuses[static_cast<int>(loop.startEdgeuse) + k];
                eu.nextEU = static_cast<int32_t>(loop.startEdgeuse) + (k + 1) % count;
                int previous = static_cast<int>(loop.startEdgeuse) + (k + count - 1) % count;
                eu.mateNextEU = -previous - 1;
            }
            t.loops.Add(loop);
        }
        faceRow.numberOfLoops = static_cast<uint32_t>(wires.size());
        t.faces.Add(faceRow);
    }

    // Regions, shells and faceuses: region 0 is the infinite region; it holds one shell with both sides of
    // every face outside a solid and one shell per solid with the solid's outward faceuses; every solid has a
    // region of its own with one shell of the inward faceuses.
    std::vector<bool> inSolid(faceMap.Extent(), false);
    std::vector<std::vector<std::pair<int, int>>> solidFaces(solidMap.Extent());
    for (int s = 1; s <= solidMap.Extent(); ++s) {
        for (TopExp_Explorer ex(solidMap(s), TopAbs_FACE); ex.More(); ex.Next()) {
            int f = IndexOf(faceMap, ex.Current());
            if (f >= 0) {
                inSolid[f] = true;
                solidFaces[s - 1].push_back({f, ex.Current().Orientation() == TopAbs_REVERSED ? 0 : 1});
            }
        }
    }
    auto addShell = [&](const std::vector<std::pair<int, int>>& uses) {
        IwShellData shell;
        shell.kind = IW_SHELL_FACEUSE;
        shell.orientation = 1;
        shell.startFaceuse = static_cast<uint32_t>(t.faceuses.GetSize());
        shell.numberOfFaceuses = static_cast<uint32_t>(uses.size());
        for (auto [face, orientation] : uses) {
            IwFaceuseData use;
            use.face = static_cast<uint32_t>(face);
            use.orientation = orientation;
            t.faceuses.Add(use);
        }
        t.shells.Add(shell);
    };
    IwRegionData outside;
    outside.isVoidRegion = 1;
    std::vector<std::pair<int, int>> sheet;
    for (int f = 0; f < faceMap.Extent(); ++f) {
        if (!inSolid[f]) {
            int orientation = faceMap(f + 1).Orientation() == TopAbs_REVERSED ? 0 : 1;
            sheet.push_back({f, orientation});
            sheet.push_back({f, 1 - orientation});
        }
    }
    if (!sheet.empty()) {
        addShell(sheet);
    }
    for (const auto& uses : solidFaces) {
        addShell(uses);
    }
    outside.numberOfShells = static_cast<uint32_t>(t.shells.GetSize());
    t.regions.Add(outside);
    for (const auto& uses : solidFaces) {
        std::vector<std::pair<int, int>> inward;
        for (auto [face, orientation] : uses) {
            inward.push_back({face, 1 - orientation});
        }
        IwRegionData region;
        region.firstShell = static_cast<uint32_t>(t.shells.GetSize());
        region.numberOfShells = 1;
        addShell(inward);
        t.regions.Add(region);
    }

    auto* made = new (context) IwBrep(context);
    IwStatus status = made->AdoptTopology(std::move(t), std::move(geometry.uvCurves),
                                          std::move(geometry.curves3d), std::move(geometry.surfaces));
    geometry.uvCurves.RemoveAll();
    geometry.curves3d.RemoveAll();
    geometry.surfaces.RemoveAll();
    if (status != IW_SUCCESS) {
        delete made;
        why = "the translated topology is inconsistent";
        return status;
    }
    made->SetTolerance(std::max(maxTolerance, 1e-7));
    brep = made;
    return IW_SUCCESS;
}
