#include "support/occt_fixtures.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GCE2d_MakeSegment.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>

#include <cmath>

namespace kittest {

namespace {

bool Write(IGESControl_Writer& writer, const std::string& path) {
    writer.ComputeModel();
    return writer.Write(path.c_str());
}

// A cubic by quadratic patch over 30 x 20 with an uneven height field and an interior knot in u.
Handle(Geom_BSplineSurface) Patch() {
    TColgp_Array2OfPnt poles(1, 5, 1, 3);
    for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 3; ++j) {
            poles(i, j) = gp_Pnt(7.5 * (i - 1), 10.0 * (j - 1), ((i * 7 + j * 3) % 5) - 2.0);
        }
    }
    TColStd_Array1OfReal uKnots(1, 3), vKnots(1, 2);
    TColStd_Array1OfInteger uMults(1, 3), vMults(1, 2);
    uKnots(1) = 0.0, uKnots(2) = 0.4, uKnots(3) = 1.0;
    uMults(1) = 4, uMults(2) = 1, uMults(3) = 4;
    vKnots(1) = 0.0, vKnots(2) = 1.0;
    vMults(1) = 3, vMults(2) = 3;
    return new Geom_BSplineSurface(poles, uKnots, vKnots, uMults, vMults, 3, 2);
}

Handle(Geom_Surface) OffsetSurface(OffsetBasis basis, double distance) {
    Handle(Geom_Surface) surface;
    if (basis == OffsetBasis::Patch) {
        surface = Patch();
    } else {
        // Around the z axis: a line in the xz plane, or one that passes the axis at a distance.
        const gp_Pnt start = basis == OffsetBasis::Cone ? gp_Pnt(10, 0, 0) : gp_Pnt(10, 3, 0);
        Handle(Geom_Line) line = new Geom_Line(start, gp_Dir(0.3, 0, 1));
        surface = new Geom_SurfaceOfRevolution(new Geom_TrimmedCurve(line, 0.0, 40.0), gp::OZ());
    }
    return new Geom_OffsetSurface(surface, distance);
}

} // namespace

bool WriteBoxIges(const std::string& path, double dx, double dy, double dz) {
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 1);
    writer.AddShape(BRepPrimAPI_MakeBox(dx, dy, dz).Shape());
    return Write(writer, path);
}

bool WriteCylinderIges(const std::string& path, double radius, double height) {
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 0);
    writer.AddShape(BRepPrimAPI_MakeCylinder(radius, height).Shape());
    return Write(writer, path);
}

bool WriteCylinderPatchIges(const std::string& path, double radius, double height, double u1, double u2) {
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 0);
    Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), radius);
    writer.AddShape(BRepBuilderAPI_MakeFace(cylinder, u1, u2, 0.0, height, 1e-7).Shape());
    return Write(writer, path);
}

bool WriteCylinderWithHoleIges(const std::string& path, double radius, double height,
                               const std::vector<std::pair<double, double>>& hole) {
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 0);
    Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), radius);
    BRepBuilderAPI_MakeWire wire;
    for (size_t i = 0; i < hole.size(); ++i) {
        const auto [u1, v1] = hole[i];
        const auto [u2, v2] = hole[(i + 1) % hole.size()];
        Handle(Geom2d_TrimmedCurve) side = GCE2d_MakeSegment(gp_Pnt2d(u1, v1), gp_Pnt2d(u2, v2)).Value();
        wire.Add(BRepBuilderAPI_MakeEdge(side, cylinder).Edge());
    }
    if (!wire.IsDone()) {
        return false;
    }
    TopoDS_Wire inner = wire.Wire();
    BRepLib::BuildCurves3d(inner);
    const TopoDS_Face outer = BRepBuilderAPI_MakeFace(cylinder, 0.0, M_PI, 0.0, height, 1e-7).Face();
    // The hole runs against the outer boundary.
    BRepBuilderAPI_MakeFace face(outer, TopoDS::Wire(inner.Reversed()));
    if (!face.IsDone()) {
        return false;
    }
    writer.AddShape(face.Shape());
    return Write(writer, path);
}

bool WritePatchIges(const std::string& path) {
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 0);
    writer.AddGeom(Patch());
    return Write(writer, path);
}

double PatchDistance(double x, double y, double z) {
    static Handle(Geom_BSplineSurface) patch = Patch();
    GeomAPI_ProjectPointOnSurf projection(gp_Pnt(x, y, z), patch);
    return projection.NbPoints() > 0 ? projection.LowerDistance() : 1e9;
}

bool WriteOffsetIges(const std::string& path, OffsetBasis basis, double distance) {
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 0);
    Handle(Geom_Surface) surface = OffsetSurface(basis, distance);
    TopoDS_Shape face = basis == OffsetBasis::Patch
                            ? BRepBuilderAPI_MakeFace(surface, 0.1, 0.9, 0.0, 1.0, 1e-7).Shape()
                            : BRepBuilderAPI_MakeFace(surface, 0.4, 3.5, 5.0, 35.0, 1e-7).Shape();
    writer.AddShape(face);
    return Write(writer, path);
}

double OffsetDistance(OffsetBasis basis, double distance, double x, double y, double z) {
    GeomAPI_ProjectPointOnSurf projection(gp_Pnt(x, y, z), OffsetSurface(basis, distance));
    return projection.NbPoints() > 0 ? projection.LowerDistance() : 1e9;
}

} // namespace kittest
