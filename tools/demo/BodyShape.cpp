#include "demo/BodyShape.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace demo {

namespace {

// The closed polygon of one section, bottom right first, going up the right side, over the roof
// and down the left side.
TopoDS_Wire SectionWire(const BodySection& s) {
    const double corners[][2] = {
        {s.bottomHalfWidth, s.bottomZ}, {s.sillHalfWidth, s.sillZ},      {s.shoulderHalfWidth, s.shoulderZ},
        {s.roofHalfWidth, s.roofZ},     {-s.roofHalfWidth, s.roofZ},     {-s.shoulderHalfWidth, s.shoulderZ},
        {-s.sillHalfWidth, s.sillZ},    {-s.bottomHalfWidth, s.bottomZ},
    };
    BRepBuilderAPI_MakePolygon polygon;
    for (const auto& c : corners)
        polygon.Add(gp_Pnt(s.x, c[0], c[1]));
    polygon.Close();
    return polygon.Wire();
}

std::vector<BodySection> WithRoof(std::vector<BodySection> sections, const std::vector<double>& roofZ) {
    for (size_t i = 0; i < sections.size() && i < roofZ.size(); ++i)
        sections[i].roofZ = roofZ[i];
    return sections;
}

} // namespace

const std::vector<BodyStyleShape>& DemoBodyStyles() {
    // x, bottom z / half width, sill, shoulder, roof.
    static const std::vector<BodySection> sedan = {
        {0, 330, 700, 420, 800, 650, 820, 700, 720},     {250, 280, 760, 380, 860, 760, 880, 820, 780},
        {900, 260, 780, 360, 880, 820, 900, 900, 790},   {1500, 260, 780, 360, 890, 850, 910, 960, 760},
        {1950, 260, 780, 360, 890, 870, 910, 1400, 660}, {2600, 260, 780, 360, 890, 880, 910, 1450, 650},
        {3200, 260, 780, 360, 890, 880, 910, 1390, 660}, {3700, 260, 780, 360, 880, 880, 900, 1080, 760},
        {4150, 280, 760, 380, 860, 870, 880, 1040, 760}, {4400, 330, 700, 420, 800, 820, 820, 960, 720},
    };
    static const std::vector<WheelArch> arches = {{800, 330, 360}, {3450, 330, 360}};
    static const std::vector<BodyStyleShape> styles = {
        {1, "sedan", "SEDAN", sedan, arches},
        {2, "wagon", "WAGON", WithRoof(sedan, {700, 820, 900, 960, 1400, 1450, 1440, 1420, 1380, 1300}),
         arches},
    };
    return styles;
}

TopoDS_Shape MakeBody(const BodyStyleShape& style) {
    try {
        BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False);
        loft.CheckCompatibility(Standard_False);
        for (const BodySection& s : style.sections)
            loft.AddWire(SectionWire(s));
        loft.Build();
        if (!loft.IsDone())
            throw std::runtime_error("the body loft failed");
        TopoDS_Shape body = loft.Shape();
        for (const WheelArch& a : style.arches) {
            // A cylinder across the whole car.
            const gp_Ax2 axis(gp_Pnt(a.x, -2000.0, a.z), gp_Dir(0.0, 1.0, 0.0));
            BRepAlgoAPI_Cut cut(body, BRepPrimAPI_MakeCylinder(axis, a.radius, 4000.0).Shape());
            if (!cut.IsDone())
                throw std::runtime_error("cutting a wheel arch failed");
            body = cut.Shape();
        }
        return body;
    } catch (const Standard_Failure& e) {
        throw std::runtime_error(std::string("OpenCASCADE: ") + e.GetMessageString());
    }
}

void WriteIges(const TopoDS_Shape& body, const std::string& path) {
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 0); // faces as trimmed surfaces (type 144)
    if (!writer.AddShape(body))
        throw std::runtime_error("the body cannot be written as IGES");
    writer.ComputeModel();
    if (!writer.Write(path.c_str()))
        throw std::runtime_error("cannot write " + path);
}

std::size_t WriteRawMesh(const TopoDS_Shape& body, double deflection, const std::string& path) {
    BRepMesh_IncrementalMesh mesher(body, deflection, Standard_False, 0.2, Standard_False);
    if (!mesher.IsDone())
        throw std::runtime_error("the body cannot be meshed");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "w"), &std::fclose);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    std::fprintf(out.get(), "Object body\n");
    std::size_t count = 0;
    for (TopExp_Explorer f(body, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        if (mesh.IsNull())
            throw std::runtime_error("a face of the body has no triangulation");
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int t = 1; t <= mesh->NbTriangles(); ++t) {
            int n[3];
            mesh->Triangle(t).Get(n[0], n[1], n[2]);
            if (reversed)
                std::swap(n[1], n[2]);
            for (int k = 0; k < 3; ++k) {
                const gp_Pnt p = mesh->Node(n[k]).Transformed(location.Transformation());
                std::fprintf(out.get(), k ? " %.4f %.4f %.4f" : "%.4f %.4f %.4f", p.X(), p.Y(), p.Z());
            }
            std::fputc('\n', out.get());
            ++count;
        }
    }
    if (std::fflush(out.get()) != 0)
        throw std::runtime_error("cannot write " + path);
    return count;
}

TopoDS_Shape ReadIges(const std::string& path) {
    // OpenCASCADE's console messages are not wanted in a caller's output.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    IGESControl_Controller::Init();
    IGESControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
        throw std::runtime_error("cannot read IGES file " + path);
    reader.TransferRoots();
    TopoDS_Shape shape = reader.OneShape();
    if (shape.IsNull())
        throw std::runtime_error("no shape in IGES file " + path);
    return shape;
}

double DistanceToSurface(const TopoDS_Shape& body, double x, double y, double z) {
    BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Vertex(), body);
    if (!distance.IsDone() || distance.NbSolution() == 0)
        throw std::runtime_error("no distance to the body");
    return distance.Value();
}

} // namespace demo
