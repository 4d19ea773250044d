#include "IwOcctToKit.h"
#include "kit/IwBSplineCurve.h"
#include "kit/IwBSplineSurface.h"

#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <GeomConvert_ApproxSurface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Vec2d.hxx>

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
    Handle(BSplineCurve) c = source;
    if (c->IsPeriodic()) {
        c = Handle(BSplineCurve)::DownCast(source->Copy());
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

namespace {

// Whether [lo, hi] lies in [a, b] up to a parameter tolerance.
bool Within(double a, double b, double lo, double hi) {
    const double slack = 1e-6 * (b - a) + Precision::PConfusion();
    return lo >= a - slack && hi <= b + slack;
}

// The whole number of periods that moves [lo, hi] best onto [a, b] (0 in a direction that is not periodic).
double PeriodShift(double period, double a, double b, double lo, double hi) {
    return period > 0.0 ? std::round(((a + b) - (lo + hi)) * 0.5 / period) * period : 0.0;
}

struct FaceBounds {
    double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
    double uPeriod = 0, vPeriod = 0; // 0: not periodic
};

// Whether the surface's domain holds the face's parameter bounds once they are moved by whole periods.
bool HoldsFace(const Handle(Geom_BSplineSurface) & bs, const FaceBounds& f) {
    double a, b, c, d;
    bs->Bounds(a, b, c, d);
    const double su = PeriodShift(f.uPeriod, a, b, f.u1, f.u2);
    const double sv = PeriodShift(f.vPeriod, c, d, f.v1, f.v2);
    return Within(a, b, f.u1 + su, f.u2 + su) && Within(c, d, f.v1 + sv, f.v2 + sv);
}

// The surface over the face's bounds, or over the surface's own bounds in a direction that is not periodic.
Handle(Geom_RectangularTrimmedSurface)
    TrimmedToFace(const Handle(Geom_Surface) & basis, const FaceBounds& f) {
    double a, b, c, d;
    basis->Bounds(a, b, c, d);
    double u1 = f.u1, u2 = f.u2, v1 = f.v1, v2 = f.v2;
    if (f.uPeriod == 0.0) {
        u1 = std::max(u1, a);
        u2 = std::min(u2, b);
    }
    if (f.vPeriod == 0.0) {
        v1 = std::max(v1, c);
        v2 = std::min(v2, d);
    }
    return new Geom_RectangularTrimmedSurface(basis, u1, u2, v1, v2);
}

// The offset of a surface of revolution as the revolution of its meridian's offset within the meridian's
// plane, with the same parameters; null where that is not the same surface over the face (a meridian outside
// a plane through the axis, or one that crosses the axis), which a grid of points over the face decides.
Handle(Geom_Surface) RevolvedOffsetMeridian(const Handle(Geom_OffsetSurface) & offset, const FaceBounds& f) {
    Handle(Geom_Surface) basis = offset->BasisSurface();
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(basis); !trimmed.IsNull()) {
        basis = trimmed->BasisSurface();
    }
    auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(basis);
    if (revolution.IsNull()) {
        return {};
    }
    // At u = 0 the surface is the meridian itself, du is normal to its plane and du x dv is the surface's
    // normal, which the meridian's offset curve takes as dv x (-du).
    gp_Pnt p;
    gp_Vec du, dv;
    revolution->D1(0.0, 0.5 * (f.v1 + f.v2), p, du, dv);
    if (du.Magnitude() <= Precision::Confusion()) {
        return {};
    }
    Handle(Geom_Curve) meridian =
        new Geom_OffsetCurve(revolution->BasisCurve(), offset->Offset(), gp_Dir(du.Reversed()));
    Handle(Geom_Surface) revolved = new Geom_SurfaceOfRevolution(meridian, revolution->Axis());
    constexpr int kSteps = 8;
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            const double u = f.u1 + (f.u2 - f.u1) * i / kSteps, v = f.v1 + (f.v2 - f.v1) * j / kSteps;
            if (offset->Value(u, v).Distance(revolved->Value(u, v)) > Precision::Confusion()) {
                return {};
            }
        }
    }
    return revolved;
}

// An offset surface without an elementary equivalent, approximated over the face's bounds within 1e-3, far
// below the B-rep's tolerance of 0.1, by a C1 B-spline of degree 9 at most: a lighter surface to build and to
// evaluate than OpenCASCADE's general conversion (1e-4, C2, degree 14). Where the offset is the revolution of
// an offset meridian, that cheaper surface is the one evaluated. Null where the approximation fails.
Handle(Geom_BSplineSurface)
    ApproximatedOffset(const Handle(Geom_OffsetSurface) & offset, const FaceBounds& f) {
    try {
        Handle(Geom_Surface) source = RevolvedOffsetMeridian(offset, f);
        if (source.IsNull()) {
            source = offset;
        }
        GeomConvert_ApproxSurface approx(TrimmedToFace(source, f), 1e-3, GeomAbs_C1, GeomAbs_C1, 9, 9, 100,
                                         0);
        return approx.HasResult() ? approx.Surface() : Handle(Geom_BSplineSurface)();
    } catch (const Standard_Failure&) {
        return {};
    }
}

} // namespace

IwStatus iwocct_SurfaceFromFace(IwContext& context, const TopoDS_Face& face, IwSurface*& surface,
                                std::string& why, IwOcctFaceParameters* parameters) {
    Handle(Geom_Surface) s = BRep_Tool::Surface(face);
    if (s.IsNull()) {
        why = "a face has no surface";
        return IW_ERR_GENERAL;
    }
    FaceBounds f;
    BRepTools::UVBounds(face, f.u1, f.u2, f.v1, f.v2);
    Handle(Geom_Surface) basis = s;
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(s); !trimmed.IsNull()) {
        basis = trimmed->BasisSurface();
    }
    f.uPeriod = basis->IsUPeriodic() ? basis->UPeriod() : 0.0;
    f.vPeriod = basis->IsVPeriodic() ? basis->VPeriod() : 0.0;
    const bool finite = f.u1 < f.u2 && f.v1 < f.v2 && !Precision::IsInfinite(f.u1) &&
                        !Precision::IsInfinite(f.u2) && !Precision::IsInfinite(f.v1) &&
                        !Precision::IsInfinite(f.v2);
    Handle(Geom_BSplineSurface) bs = Handle(Geom_BSplineSurface)::DownCast(basis);
    // A periodic B-spline made non-periodic spans one period, which may cut through the face: it is then
    // converted over the face's bounds like any other surface.
    if (!bs.IsNull() && finite && !HoldsFace(bs, f) && (f.uPeriod > 0.0 || f.vPeriod > 0.0)) {
        bs = GeomConvert::SurfaceToBSplineSurface(TrimmedToFace(basis, f));
    }
    if (bs.IsNull()) {
        if (!finite) {
            why = "a face has no finite parameter bounds";
            return IW_ERR_GENERAL;
        }
        if (auto offset = Handle(Geom_OffsetSurface)::DownCast(basis);
            !offset.IsNull() && offset->Surface().IsNull()) {
            bs = ApproximatedOffset(offset, f);
        }
    }
    bool exactConversion = false;
    if (bs.IsNull()) {
        Handle(Geom_RectangularTrimmedSurface) bounded = TrimmedToFace(basis, f);
        try {
            bs = GeomConvert::SurfaceToBSplineSurface(bounded);
            exactConversion = true;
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
    if (parameters != nullptr) {
        // A periodic surface may come out of the conversion a whole number of periods away from the face's
        // curves on it (trimming brings the bounds into the first period): the curves follow the surface.
        double a, b, c, d;
        bs->Bounds(a, b, c, d);
        parameters->shift.SetCoord(PeriodShift(f.uPeriod, a, b, f.u1, f.u2),
                                   PeriodShift(f.vPeriod, c, d, f.v1, f.v2));
        if (exactConversion) {
            parameters->FindMaps(basis, bs);
        }
    }
    IwStatus status = StoreFromSurface(context, bs, surface);
    if (status != IW_SUCCESS) {
        why = "a surface exceeds the kit's NURBS limits";
    }
    return status;
}

namespace {

// The tables and geometry of a brep under construction, with a mark to go back to when a face fails.
struct BrepBuild {
    IwBrepTables t;
    GeometryLists geometry;
    std::vector<int> edgeRow;     // per edge of the edge map: its row, -1 none yet
    std::vector<bool> primarySet; // per edge row
    double maxTolerance = 0.0;

    struct Mark {
        int edges, loops, edgeuses, uvCurves, curves3d, surfaces;
    };
    Mark GetMark() const {
        return {t.edges.GetSize(),           t.loops.GetSize(),           t.edgeuses.GetSize(),
                geometry.uvCurves.GetSize(), geometry.curves3d.GetSize(), geometry.surfaces.GetSize()};
    }
    template <typename T>
    static void DeleteFrom(IwTA<T*>& list, int size) {
        for (int i = size; i < list.GetSize(); ++i) {
            delete list[i];
        }
        list.SetSize(size);
    }
    void Rewind(const Mark& m) {
        for (int& row : edgeRow) {
            if (row >= m.edges) {
                row = -1;
            }
        }
        t.edges.SetSize(m.edges);
        primarySet.resize(static_cast<size_t>(m.edges));
        t.loops.SetSize(m.loops);
        t.edgeuses.SetSize(m.edgeuses);
        DeleteFrom(geometry.uvCurves, m.uvCurves);
        DeleteFrom(geometry.curves3d, m.curves3d);
        DeleteFrom(geometry.surfaces, m.surfaces);
    }
};

// The edge's row, converting its curve on first use.
IwStatus EdgeRowOf(IwContext& context, BrepBuild& b, const TopTools_IndexedMapOfShape& edgeMap,
                   const TopTools_IndexedMapOfShape& vertexMap, int e, std::string& why) {
    if (b.edgeRow[e] >= 0) {
        return IW_SUCCESS;
    }
    TopoDS_Edge edge = TopoDS::Edge(edgeMap(e + 1).Oriented(TopAbs_FORWARD));
    IwCurve* curve = nullptr;
    IwStatus status = iwocct_CurveFromEdge(context, edge, curve, why);
    if (status != IW_SUCCESS) {
        return status;
    }
    IwEdgeData row;
    row.tolerance = BRep_Tool::Tolerance(edge);
    row.interval = curve->GetNaturalInterval();
    row.curve = static_cast<uint32_t>(b.geometry.curves3d.Add(curve));
    int start = IndexOf(vertexMap, TopExp::FirstVertex(edge));
    int end = IndexOf(vertexMap, TopExp::LastVertex(edge));
    if (start < 0 || end < 0) {
        why = "an edge has no vertices";
        return IW_ERR_GENERAL;
    }
    row.startVertex = static_cast<uint32_t>(start);
    row.endVertex = static_cast<uint32_t>(end);
    b.maxTolerance = std::max(b.maxTolerance, row.tolerance);
    b.edgeRow[e] = b.t.edges.Add(row);
    b.primarySet.push_back(false);
    return IW_SUCCESS;
}

// Adds one face with its loops, edgeuses and the edges it is the first to use.
IwStatus AddFace(IwContext& context, BrepBuild& b, const TopoDS_Face& face,
                 const TopTools_IndexedMapOfShape& edgeMap, const TopTools_IndexedMapOfShape& vertexMap,
                 std::string& why) {
    IwSurface* surface = nullptr;
    IwOcctFaceParameters parameters;
    IwStatus status = iwocct_SurfaceFromFace(context, face, surface, why, &parameters);
    if (status != IW_SUCCESS) {
        return status;
    }
    IwFaceData faceRow;
    faceRow.tolerance = BRep_Tool::Tolerance(face);
    faceRow.surface = static_cast<uint32_t>(b.geometry.surfaces.Add(surface));
    faceRow.outerLoop = static_cast<uint32_t>(b.t.loops.GetSize());
    double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
    BRepTools::UVBounds(face, u1, u2, v1, v2);
    faceRow.uvDomain = IwExtent2d(parameters.Map(0, u1), parameters.Map(1, v1), parameters.Map(0, u2),
                                  parameters.Map(1, v2));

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
        const int loopRow = b.t.loops.GetSize();
        IwLoopData loop;
        loop.kind = IW_LOOP_EDGEUSE;
        loop.startEdgeuse = static_cast<uint32_t>(b.t.edgeuses.GetSize());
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
            if (BRep_Tool::Degenerated(edge)) {
                eu.kind = IW_EU_VERTEX_AT_POLE;
                eu.vertex = static_cast<uint32_t>(std::max(0, IndexOf(vertexMap, TopExp::FirstVertex(edge))));
            } else {
                status = EdgeRowOf(context, b, edgeMap, vertexMap, e, why);
                if (status != IW_SUCCESS) {
                    return status;
                }
                eu.kind = IW_EU_EDGE;
                eu.edge = static_cast<uint32_t>(b.edgeRow[e]);
            }
            double first = 0.0, last = 0.0;
            Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
            if (!pcurve.IsNull()) {
                Handle(Geom2d_BSplineCurve) bs = parameters.CurveOnSurface(pcurve, first, last);
                IwCurve* uv = nullptr;
                if (!bs.IsNull() && StoreFromCurve(context, bs, uv) == IW_SUCCESS) {
                    eu.uvCurve = static_cast<uint32_t>(b.geometry.uvCurves.Add(uv));
                }
            }
            int row = b.t.edgeuses.Add(eu);
            if (eu.kind == IW_EU_EDGE && !b.primarySet[eu.edge]) {
                b.t.edges[static_cast<int>(eu.edge)].primaryEdgeuse = row;
                b.primarySet[eu.edge] = true;
            }
        }
        const int count = static_cast<int>(edges.size());
        loop.numberOfEdgeuses = static_cast<uint32_t>(count);
        for (int k = 0; k < count; ++k) {
            IwEUData& eu = b.t.edgeuses[static_cast<int>(loop.startEdgeuse) + k];
            eu.nextEU = static_cast<int32_t>(loop.startEdgeuse) + (k + 1) % count;
            int previous = static_cast<int>(loop.startEdgeuse) + (k + count - 1) % count;
            eu.mateNextEU = -previous - 1;
        }
        b.t.loops.Add(loop);
    }
    faceRow.numberOfLoops = static_cast<uint32_t>(wires.size());
    b.maxTolerance = std::max(b.maxTolerance, faceRow.tolerance);
    b.t.faces.Add(faceRow);
    return IW_SUCCESS;
}

} // namespace

IwStatus iwocct_BrepFromShape(IwContext& context, const TopoDS_Shape& shape, IwBrep*& brep, std::string& why,
                              std::vector<IwOcctFaceLeftOut>* leftOut) {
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

    BrepBuild b;
    IwBrepTables& t = b.t;
    b.edgeRow.assign(static_cast<size_t>(edgeMap.Extent()), -1);
    for (int v = 1; v <= vertexMap.Extent(); ++v) {
        TopoDS_Vertex vertex = TopoDS::Vertex(vertexMap(v));
        gp_Pnt p = BRep_Tool::Pnt(vertex);
        IwVertexData row;
        row.tolerance = BRep_Tool::Tolerance(vertex);
        row.point.Set(p.X(), p.Y(), p.Z());
        b.maxTolerance = std::max(b.maxTolerance, row.tolerance);
        t.vertices.Add(row);
    }

    // Faces with their loops and edgeuses; a face that cannot be converted is left out whole.
    std::vector<int> faceRowOf(static_cast<size_t>(faceMap.Extent()), -1);
    std::string firstWhy;
    for (int f = 1; f <= faceMap.Extent(); ++f) {
        const TopoDS_Face& original = TopoDS::Face(faceMap(f));
        const BrepBuild::Mark mark = b.GetMark();
        std::string faceWhy;
        IwStatus status = IW_ERR_GENERAL;
        try {
            status = AddFace(context, b, TopoDS::Face(original.Oriented(TopAbs_FORWARD)), edgeMap, vertexMap,
                             faceWhy);
        } catch (const Standard_Failure& failure) {
            const char* what = failure.GetMessageString();
            faceWhy = std::string("the translator failed on a face: ") +
                      (what != nullptr && *what != '\0' ? what : failure.DynamicType()->Name());
        }
        if (status == IW_SUCCESS) {
            faceRowOf[f - 1] = t.faces.GetSize() - 1;
            continue;
        }
        b.Rewind(mark);
        if (firstWhy.empty()) {
            firstWhy = faceWhy;
        }
        if (leftOut != nullptr) {
            leftOut->push_back({original, faceWhy});
        }
    }
    if (t.faces.GetSize() == 0) {
        why = firstWhy;
        return IW_ERR_GENERAL;
    }

    // Regions, shells and faceuses: region 0 is the infinite region; it holds one shell with both sides of
    // every face outside a solid and one shell per solid with the solid's outward faceuses; every solid has a
    // region of its own with one shell of the inward faceuses.
    std::vector<bool> inSolid(faceMap.Extent(), false);
    std::vector<std::vector<std::pair<int, int>>> solidFaces;
    for (int s = 1; s <= solidMap.Extent(); ++s) {
        std::vector<std::pair<int, int>> uses;
        for (TopExp_Explorer ex(solidMap(s), TopAbs_FACE); ex.More(); ex.Next()) {
            int f = IndexOf(faceMap, ex.Current());
            if (f >= 0) {
                inSolid[f] = true;
                if (faceRowOf[f] >= 0) {
                    uses.push_back({faceRowOf[f], ex.Current().Orientation() == TopAbs_REVERSED ? 0 : 1});
                }
            }
        }
        if (!uses.empty()) {
            solidFaces.push_back(std::move(uses));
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
        if (!inSolid[f] && faceRowOf[f] >= 0) {
            int orientation = faceMap(f + 1).Orientation() == TopAbs_REVERSED ? 0 : 1;
            sheet.push_back({faceRowOf[f], orientation});
            sheet.push_back({faceRowOf[f], 1 - orientation});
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
    IwStatus status = made->AdoptTopology(std::move(t), std::move(b.geometry.uvCurves),
                                          std::move(b.geometry.curves3d), std::move(b.geometry.surfaces));
    b.geometry.uvCurves.RemoveAll();
    b.geometry.curves3d.RemoveAll();
    b.geometry.surfaces.RemoveAll();
    if (status != IW_SUCCESS) {
        delete made;
        why = "the translated topology is inconsistent";
        return status;
    }
    made->SetTolerance(std::max(b.maxTolerance, 1e-7));
    brep = made;
    return IW_SUCCESS;
}
