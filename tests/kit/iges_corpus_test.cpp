// Every IGES file of the corpus of files written by real CAD systems, read the way Read IGS reads it and
// compared with OpenCASCADE's own reading of the same file: the faces OpenCASCADE makes, their area (the
// kit's drawn triangles against BRepGProp), their box as trimmed (the CAD extent against Bnd_Box) and their
// drawn boundaries (the trim loops on the kit's surfaces against OpenCASCADE's edges).

#include "kit_test_support.h"

#include "kit/IwIges.h"
#include "kit/IwIgesCad.h"
#include "kit/IwTessellate.h"
#include "support/IgesCorpus.h"

#include <Adaptor3d_CurveOnSurface.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Extrema_LocateExtPC.hxx>
#include <GProp_GProps.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESModel.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

using namespace kittest;

namespace {

// The folders of VARNOLUX_IGES_CORPUS, separated by ':'.
std::string CorpusFolders() {
    const char* folders = std::getenv("VARNOLUX_IGES_CORPUS");
    return folders != nullptr ? folders : "";
}

// OpenCASCADE's reading of the file in the file's own length unit, as the kit keeps it.
struct Reference {
    bool read = false;
    int faces = 0;
    double area = 0.0; // BRepGProp's integration over the faces
    IwExtent3d box;
    TopoDS_Shape shape;
};

double TriangulatedArea(const TopoDS_Shape& shape, double deflection) {
    BRepMesh_IncrementalMesh mesh(shape, deflection, false, 0.1);
    double area = 0.0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        TopLoc_Location location;
        Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(TopoDS::Face(f.Current()), location);
        for (int i = 1; !triangles.IsNull() && i <= triangles->NbTriangles(); ++i) {
            int a, b, c;
            triangles->Triangle(i).Get(a, b, c);
            const gp_Pnt p = triangles->Node(a), q = triangles->Node(b), r = triangles->Node(c);
            area += 0.5 * gp_Vec(p, q).Crossed(gp_Vec(p, r)).Magnitude();
        }
    }
    return area;
}

Reference ReadWithOpenCascade(const std::string& path) {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    Reference reference;
    IGESControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        return reference;
    }
    Handle(IGESData_IGESModel) model = reader.IGESModel();
    IGESData_GlobalSection global = model->GlobalSection();
    if (global.UnitValue() > 0.0) {
        global.SetCascadeUnit(global.UnitValue() * global.CascadeUnit());
        model->SetGlobalSection(global);
    }
    reader.TransferRoots();
    TopoDS_Shape shape = reader.OneShape();
    reference.read = true;
    if (shape.IsNull()) {
        return reference;
    }
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    reference.faces = faces.Extent();
    if (reference.faces == 0) {
        return reference;
    }
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(shape, properties);
    reference.area = properties.Mass();
    // The optimal box of the faces as trimmed, from their geometry (no triangulation, no tolerance gap).
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    reference.box.SetMinMax({x0, y0, z0}, {x1, y1, z1});
    reference.shape = shape;
    return reference;
}

// The edges of OpenCASCADE's faces as each face has them (its curve in the face's parameters on the face's
// surface, which may stray from the edge's own curve), with their boxes.
class FaceBoundaries {
public:
    explicit FaceBoundaries(const TopoDS_Shape& shape) {
        for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
            const TopoDS_Face& face = TopoDS::Face(f.Current());
            for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
                const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
                if (BRep_Tool::Degenerated(edge)) {
                    continue;
                }
                double first = 0.0, last = 0.0;
                Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
                if (pcurve.IsNull()) {
                    continue;
                }
                Handle(Adaptor3d_CurveOnSurface) curve =
                    new Adaptor3d_CurveOnSurface(new Geom2dAdaptor_Curve(pcurve, first, last),
                                                 new GeomAdaptor_Surface(BRep_Tool::Surface(face)));
                Boundary boundary{curve, {}, {}};
                for (int i = 0; i <= kSamples; ++i) {
                    const double t = first + (last - first) * i / kSamples;
                    boundary.samples.emplace_back(t, curve->Value(t));
                    boundary.box.Add(boundary.samples.back().second);
                }
                m_curves.push_back(std::move(boundary));
            }
        }
    }
    static constexpr int kSamples = 512;
    // Distance from the point to the nearest boundary, looking no further than reach.
    double Distance(const gp_Pnt& p, double reach) const {
        double best = reach;
        for (const Boundary& boundary : m_curves) {
            Bnd_Box near = boundary.box;
            near.Enlarge(best);
            if (near.IsOut(p)) {
                continue;
            }
            // The nearest sample, the chords on either side of it, then the curve's nearest point around it.
            const auto& samples = boundary.samples;
            size_t i = 0;
            for (size_t k = 1; k < samples.size(); ++k) {
                if (p.SquareDistance(samples[k].second) < p.SquareDistance(samples[i].second)) {
                    i = k;
                }
            }
            double d = p.Distance(samples[i].second);
            for (size_t k : {i - 1, i}) {
                if (i == 0 && k != i) {
                    continue;
                }
                if (k + 1 < samples.size()) {
                    const gp_Vec chord(samples[k].second, samples[k + 1].second);
                    const gp_Vec to(samples[k].second, p);
                    const double along = chord.SquareMagnitude() > 0.0
                                             ? std::clamp(to.Dot(chord) / chord.SquareMagnitude(), 0.0, 1.0)
                                             : 0.0;
                    d = std::min(d, (to - chord * along).Magnitude());
                }
            }
            Extrema_LocateExtPC refined(p, *boundary.curve, samples[i].first, 1e-12);
            if (refined.IsDone() && refined.IsMin()) {
                d = std::min(d, std::sqrt(refined.SquareDistance()));
            }
            best = std::min(best, d);
        }
        return best;
    }

private:
    struct Boundary {
        Handle(Adaptor3d_CurveOnSurface) curve;
        Bnd_Box box; // of the samples, which lie within the reach of a sample's neighbours
        std::vector<std::pair<double, gp_Pnt>> samples;
    };
    std::vector<Boundary> m_curves;
};

// How far the breps' trim loops, drawn on the kit's surfaces, lie from OpenCASCADE's face boundaries: the
// farthest point, and the points left out because they lie outside their surface's domain (the kit draws
// them on its border, where OpenCASCADE extends the surface).
struct BoundaryDeviation {
    double farthest = 0.0;
    int outside = 0;
};

BoundaryDeviation TrimBoundaryDeviation(const KitLists& lists, const TopoDS_Shape& shape) {
    const FaceBoundaries boundaries(shape);
    BoundaryDeviation deviation;
    std::vector<std::vector<IwVector2d>> loops;
    for (IwBrep* brep : lists.breps) {
        for (int f = 0; f < brep->GetFaceCount(); ++f) {
            const IwSurface* surface =
                brep->GetSurfaces()[static_cast<int>(brep->GetTables().faces[f].surface)];
            const IwExtent2d domain = surface->GetNaturalUVDomain();
            const IwVector2d slack = (domain.GetMax() - domain.GetMin()) * 1e-9;
            brep->GetFaceTrimLoops(f, loops);
            for (const auto& loop : loops) {
                for (const IwVector2d& uv : loop) {
                    if (uv.x < domain.GetMin().x - slack.x || uv.x > domain.GetMax().x + slack.x ||
                        uv.y < domain.GetMin().y - slack.y || uv.y > domain.GetMax().y + slack.y) {
                        ++deviation.outside;
                        continue;
                    }
                    const IwVector3d p = surface->EvaluatePoint(uv);
                    deviation.farthest =
                        std::max(deviation.farthest, boundaries.Distance({p.x, p.y, p.z}, 1.0));
                }
            }
        }
    }
    return deviation;
}

// What Read IGS makes of the file, through the kit calls it makes: the read, every brep's tolerance and box,
// the CAD extent as their union; then the triangles that the shaded drawing draws.
struct KitReading {
    IwStatus status = IW_ERR_GENERAL;
    double seconds = 0.0;
    IwExtent3d extent;
    int faces = 0;
    int facesFound = 0;
    int facesLeftOut = 0;
    std::vector<std::string> notices;
    double area = 0.0;
    BoundaryDeviation boundary;
    std::vector<std::string> texts;
};

void ReadWithKit(const std::string& path, const Reference& reference, KitReading& reading) {
    IwContext context;
    KitLists lists;
    DebugCapture debug;
    const auto start = std::chrono::steady_clock::now();
    IwIgesReport report;
    reading.status = iwiges_ReadCadData(context, path.c_str(), lists.surfaces, lists.breps, report);
    reading.facesFound = report.facesFound;
    reading.facesLeftOut = report.facesFound - report.facesRead;
    reading.notices = report.notices;
    for (IwBrep* brep : lists.breps) {
        reading.extent.Union(iwiges_PlaceCadBrep(*brep), reading.extent);
    }
    reading.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    reading.texts = debug.texts();
    IwTriangles triangles;
    for (IwBrep* brep : lists.breps) {
        reading.faces += brep->GetFaceCount();
        for (int f = 0; f < brep->GetFaceCount(); ++f) {
            brep->TessellateFace(f, triangles);
        }
    }
    for (IwSurface* surface : lists.surfaces) {
        ++reading.faces;
        iwtess_SurfaceRegion(*surface, surface->GetNaturalUVDomain(), {}, triangles);
    }
    reading.area = triangles.Area();
    if (!reference.shape.IsNull()) {
        reading.boundary = TrimBoundaryDeviation(lists, reference.shape);
    }
}

double Diagonal(const IwExtent3d& box) {
    return box.IsEmpty() ? 0.0 : box.GetSize().Length();
}

} // namespace

TEST(KitIgesCorpus, EveryFileReadsLikeOpenCascade) {
    // A folder named that is missing or empty fails the test: it would otherwise pass on fewer files.
    const test_support::IgesCorpus corpus = test_support::IgesCorpusFiles(CorpusFolders());
    ASSERT_TRUE(corpus.problem.empty()) << corpus.problem;
    const std::vector<std::string>& files = corpus.files;
    int withFaces = 0;
    for (const std::string& path : files) {
        const std::string name = std::filesystem::path(path).filename().string();
        SCOPED_TRACE(name);
        const Reference reference = ReadWithOpenCascade(path);
        KitReading kit;
        ReadWithKit(path, reference, kit);
        const double diagonal = Diagonal(reference.box);
        // BRepGProp's figure is the reference. Where the drawn area misses it, OpenCASCADE's own fine
        // triangulation of its faces is asked too: when that disagrees with BRepGProp by more than the
        // tolerance, OpenCASCADE's reading is not settled and the nearer of its two figures counts.
        double area = reference.area;
        double meshArea = 0.0;
        if (reference.faces > 0 && std::abs(kit.area - reference.area) > 0.05 * reference.area) {
            meshArea = TriangulatedArea(reference.shape, 1e-3 * Diagonal(reference.box));
            if (std::abs(meshArea - reference.area) > 0.05 * reference.area &&
                std::abs(kit.area - meshArea) < std::abs(kit.area - reference.area)) {
                area = meshArea;
            }
        }
        const double areaRatio = area > 0.0 ? kit.area / area : 0.0;
        const double extentRatio = diagonal > 0.0 ? Diagonal(kit.extent) / diagonal : 0.0;
        char line[512];
        std::snprintf(
            line, sizeof line,
            "%-36s status %ld, faces read %d of OpenCASCADE's %d, left out %d, area %.4f of OpenCASCADE's "
            "(BRepGProp's %.4f%s), extent %.4f of its diagonal, trim loops %.2g from its face boundaries (%d "
            "points outside their surface), load %.3f s",
            name.c_str(), static_cast<long>(kit.status), kit.faces, reference.faces, kit.facesLeftOut,
            areaRatio, reference.area > 0 ? kit.area / reference.area : 0.0,
            meshArea > 0 ? (", its mesh's " + std::to_string(kit.area / meshArea)).c_str() : "", extentRatio,
            kit.boundary.farthest, kit.boundary.outside, kit.seconds);
        std::cout << line << std::endl;
        for (const std::string& notice : kit.notices) {
            std::cout << "    " << notice << std::endl;
        }
        if (reference.faces == 0) {
            continue;
        }
        ++withFaces;
        EXPECT_EQ(kit.status, IW_SUCCESS) << iwos_GetLastErrorMessage();
        // Every face of the file is either read or reported as left out.
        EXPECT_EQ(kit.facesFound, reference.faces);
        EXPECT_EQ(kit.faces + kit.facesLeftOut, kit.facesFound);
        EXPECT_NEAR(areaRatio, 1.0, 0.05) << "drawn area " << kit.area << " against " << area;
        EXPECT_LE(kit.extent.GetMin().DistanceBetween(reference.box.GetMin()), 0.01 * diagonal);
        EXPECT_LE(kit.extent.GetMax().DistanceBetween(reference.box.GetMax()), 0.01 * diagonal);
        // The drawn face ends where OpenCASCADE's face does, within the B-rep tolerance.
        EXPECT_LE(kit.boundary.farthest, 0.1);
    }
    EXPECT_GT(withFaces, 0);
}
