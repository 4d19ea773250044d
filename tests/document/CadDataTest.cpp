// CAD data in the document: an IGES body with its RAW mesh read into a style, the pixel-to-surface
// placement on it and the boundary lines taken from the kit's drawing.
#include "BoxBody.h"
#include "DocumentFixture.h"

#include "document/SurfaceCache.h"

#include "kit/IwBSplineCurve.h"
#include "kit/IwBrep.h"
#include "kit/IwBrepData.h"
#include "kit/IwGfx.h"
#include "kit/IwIges.h"

#include "support/BuildPaths.h"
#include "support/occt_fixtures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace document_test {
namespace {

constexpr double kDx = 100.0, kDy = 60.0, kDz = 40.0;

// The box from the origin to (dx, dy, dz), in RAW form.
std::string BoxRaw(double dx, double dy, double dz) {
    const double min[3] = {0, 0, 0}, max[3] = {dx, dy, dz};
    return BoxMeshRaw(min, max);
}

struct LineHit {
    IwVector3d point;
    IwVector3d normal; // outward
};

// The point of the box [0, size] nearest to P where the line through P along D meets it.
std::optional<LineHit> BoxHitNearest(const IwVector3d& P, const IwVector3d& D, const IwVector3d& size) {
    double tMin = -std::numeric_limits<double>::infinity();
    double tMax = std::numeric_limits<double>::infinity();
    int minAxis = -1, maxAxis = -1;
    const double p[3] = {P.x, P.y, P.z}, d[3] = {D.x, D.y, D.z}, s[3] = {size.x, size.y, size.z};
    for (int a = 0; a < 3; ++a) {
        if (d[a] == 0.0) {
            if (p[a] < 0.0 || p[a] > s[a])
                return std::nullopt;
            continue;
        }
        double t0 = (0.0 - p[a]) / d[a], t1 = (s[a] - p[a]) / d[a];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > tMin) {
            tMin = t0;
            minAxis = a;
        }
        if (t1 < tMax) {
            tMax = t1;
            maxAxis = a;
        }
    }
    if (tMin > tMax)
        return std::nullopt;
    // P lies outside the box: the nearer of the two crossings.
    const bool entry = std::abs(tMin) <= std::abs(tMax);
    const double t = entry ? tMin : tMax;
    const int axis = entry ? minAxis : maxAxis;
    LineHit hit;
    hit.point = P + D * t;
    double n[3] = {0, 0, 0};
    const double coordinate[3] = {hit.point.x, hit.point.y, hit.point.z};
    n[axis] = coordinate[axis] > s[axis] / 2 ? 1.0 : -1.0;
    hit.normal.Set(n[0], n[1], n[2]);
    return hit;
}

class CadDataTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        iwgfx_SetOpenGLOutput(0);
    }
    void TearDown() override {
        iwgfx_SetDrawPolyLineCallBack(nullptr);
        DocumentTest::TearDown();
    }
    std::string WriteText(const std::string& name, const std::string& text) {
        std::ofstream(home / name, std::ios::binary) << text;
        return (home / name).string();
    }
    // box.igs with box.raw beside it.
    std::string WriteBoxBody(const char* igesName = "box.igs") {
        const std::string path = (home / igesName).string();
        EXPECT_TRUE(kittest::WriteBoxIges(path, kDx, kDy, kDz));
        WriteText("box.raw", BoxRaw(kDx, kDy, kDz));
        return path;
    }
    void ReadIgs(CVarnoluxDoc& doc, const std::string& path) {
        ui->ChooseFileNext(CString(path.c_str()));
        doc.OnReadIgsDataFile();
    }
    static void ExpectNear(const IwVector3d& a, const IwVector3d& b, double tolerance, const char* what) {
        EXPECT_NEAR(a.x, b.x, tolerance) << what;
        EXPECT_NEAR(a.y, b.y, tolerance) << what;
        EXPECT_NEAR(a.z, b.z, tolerance) << what;
    }
};

TEST_F(CadDataTest, ReadIgsLoadsBodyMeshExtentAndBoundaryLines) {
    CVarnoluxDoc doc;
    CountingView cad(DocumentViewKind::Cad);
    doc.AddView(&cad);
    const std::string path = WriteBoxBody();
    ReadIgs(doc, path);

    // Kit data, surface cache and extent.
    ASSERT_EQ(doc.CadBreps[0].GetSize(), 1);
    EXPECT_EQ(doc.CadCurves[0].GetSize(), 0);
    ASSERT_EQ(doc.SurfaceCaches[0].GetSize(), 1);
    const surffaceCache* cache = doc.SurfaceCaches[0][0];
    EXPECT_EQ(cache->brepIndex, 0);
    EXPECT_EQ(cache->brep, doc.CadBreps[0][0]);
    const double halfDiagonal = std::sqrt(kDx * kDx + kDy * kDy + kDz * kDz) / 2;
    ExpectNear(cache->centre, IwVector3d(kDx / 2, kDy / 2, kDz / 2), 0.2, "cache centre");
    EXPECT_NEAR(cache->radius, halfDiagonal, 0.2);
    ExpectNear(doc.CadExtent.GetMin(), IwVector3d(0, 0, 0), 0.2, "extent min");
    ExpectNear(doc.CadExtent.GetMax(), IwVector3d(kDx, kDy, kDz), 0.2, "extent max");
    ExpectNear(doc.CadSphereCentre, IwVector3d(kDx / 2, kDy / 2, kDz / 2), 0.2, "sphere centre");
    EXPECT_NEAR(doc.CadSphereRadius, halfDiagonal, 0.2);

    // Mesh and octree from the RAW file beside it.
    EXPECT_EQ(doc.CadMeshes[0].GetSize(), 12 * 9);
    EXPECT_NE(doc.OctreeRoots[0], nullptr);
    EXPECT_EQ(doc.MeshFromRaw, 1);

    // The file kept with its path, and the document's bookkeeping.
    ASSERT_EQ(doc.IgesPaths[0].GetSize(), 1);
    EXPECT_EQ(doc.IgesPaths[0][0], path.c_str());
    ASSERT_EQ(doc.IgesImages[0].GetSize(), 1);
    const std::string bytes = ReadText(path);
    ASSERT_EQ(doc.IgesImageSizes[0][0], bytes.size());
    EXPECT_EQ(std::string(static_cast<const char*>(doc.IgesImages[0][0]), bytes.size()), bytes);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.CadRevision, 200);
    EXPECT_EQ(doc.CadLoaded, 1);
    EXPECT_EQ(doc.ResetCalibrationPending, 1);
    EXPECT_GE(cad.invalidated, 1);
    EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "IGESPathName", ""), path.c_str());
    EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "IGESFileName", ""), "box.igs");
    EXPECT_EQ(ui->FileChoices().at(0).filter, "IGES File (*.igs)");
    EXPECT_FALSE(ui->ProgressOpen());
    EXPECT_EQ(KitProgressShown, 0);
    EXPECT_TRUE(ui->Messages().empty());
    // The kit's progress texts moved the bar.
    EXPECT_GE(ui->ProgressPositions().size(), 50u);
    EXPECT_NE(LogFile(doc.LogNumber).find("Loading CAD data"), std::string::npos);

    // Boundary lines from the kit's drawing, without OpenGL.
    doc.CaptureBoundaryLines();
    EXPECT_EQ(BoundaryCaptureDocument, nullptr);
    EXPECT_EQ(iwgfx_GetDrawPolyLineCallBack(), &BoundaryPolylineCallback);
    const int lines = doc.PointsPerLine[0].GetSize();
    ASSERT_GE(lines, 12); // at least the box's edges
    long points = 0;
    for (int i = 0; i < lines; ++i) {
        EXPECT_GE(doc.PointsPerLine[0][i], 2);
        EXPECT_EQ(doc.LineStates[0][i], document::kLineNormal);
        EXPECT_EQ(doc.LineEdgeTolerances[0][i], -1);
        EXPECT_EQ(doc.LineToolTolerances[0][i], -1);
        points += doc.PointsPerLine[0][i];
    }
    ASSERT_EQ(doc.BoundaryPoints[0].GetSize(), 3 * points);
    // Every point lies on the box's surface.
    for (long i = 0; i < points; ++i) {
        const double c[3] = {doc.BoundaryPoints[0][3 * i], doc.BoundaryPoints[0][3 * i + 1],
                             doc.BoundaryPoints[0][3 * i + 2]};
        const double s[3] = {kDx, kDy, kDz};
        double nearestFace = 1e9;
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(c[a], -1e-3);
            EXPECT_LE(c[a], s[a] + 1e-3);
            nearestFace = std::min({nearestFace, std::abs(c[a]), std::abs(c[a] - s[a])});
        }
        EXPECT_LT(nearestFace, 1e-3) << i;
    }
    IwExtent3d extent;
    EXPECT_TRUE(doc.GetBoundaryLinesExtent(extent));
    ExpectNear(extent.GetMin(), IwVector3d(0, 0, 0), 1e-3, "lines min");
    ExpectNear(extent.GetMax(), IwVector3d(kDx, kDy, kDz), 1e-3, "lines max");
    doc.RemoveView(&cad);
}

TEST_F(CadDataTest, SecondReadReplacesTheStyleData) {
    CVarnoluxDoc doc;
    ReadIgs(doc, WriteBoxBody());
    doc.CaptureBoundaryLines();
    ASSERT_GT(doc.PointsPerLine[0].GetSize(), 0);

    // A cylinder written as three trimmed surfaces: three breps, one cache each.
    const std::string cylinder = (home / "cyl.igs").string();
    ASSERT_TRUE(kittest::WriteCylinderIges(cylinder, 10.0, 30.0));
    ReadIgs(doc, cylinder);
    ASSERT_EQ(doc.CadBreps[0].GetSize(), 3);
    ASSERT_EQ(doc.SurfaceCaches[0].GetSize(), 3);
    IwExtent3d united;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.SurfaceCaches[0][i]->brepIndex, i);
        EXPECT_EQ(doc.SurfaceCaches[0][i]->brep, doc.CadBreps[0][i]);
        IwExtent3d box;
        doc.CadBreps[0][i]->CalculateBoundingBox(box);
        united.Union(box, united);
    }
    ExpectNear(doc.CadExtent.GetMin(), united.GetMin(), 1e-9, "extent min");
    ExpectNear(doc.CadExtent.GetMax(), united.GetMax(), 1e-9, "extent max");
    ExpectNear(doc.CadExtent.GetMin(), IwVector3d(-10, -10, 0), 0.2, "cylinder min");
    ExpectNear(doc.CadExtent.GetMax(), IwVector3d(10, 10, 30), 0.2, "cylinder max");
    EXPECT_EQ(doc.PointsPerLine[0].GetSize(), 0);
    EXPECT_EQ(doc.BoundaryPoints[0].GetSize(), 0);
    ASSERT_EQ(doc.IgesPaths[0].GetSize(), 1);
    EXPECT_EQ(doc.IgesPaths[0][0], cylinder.c_str());
    EXPECT_EQ(doc.IgesImages[0].GetSize(), 1);
    // No cyl.raw: the style has no mesh, which asks nothing of the operator; the log says what it means.
    EXPECT_EQ(doc.CadMeshes[0].GetSize(), 0);
    EXPECT_EQ(doc.OctreeRoots[0], nullptr);
    EXPECT_TRUE(ui->Messages().empty());
    const std::string log = LogFile(doc.LogNumber);
    EXPECT_NE(log.find("No RAW mesh file " + (home / "cyl.raw").string() +
                       ": defects on this body style cannot be placed"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("box.raw"), std::string::npos) << "the box had its mesh";
    EXPECT_EQ(doc.CadRevision, 400);
}

// A file the kit cannot read is reported, and the command carries on: the style holds no part of the
// body it held before, but the mesh beside the file (or none) and the file with its path.
TEST_F(CadDataTest, FailedIgesReadStillTakesTheMeshAndTheFile) {
    CVarnoluxDoc doc;
    ReadIgs(doc, WriteBoxBody());
    doc.CaptureBoundaryLines();
    doc.TextureCoords[0].Add(0.5f);
    ASSERT_GT(doc.PointsPerLine[0].GetSize(), 0);
    ASSERT_EQ(doc.CadMeshes[0].GetSize(), 12 * 9);
    ui->Clear();
    profile->WriteProfileString(afx::kProfileSection, "IGESPathName", "none");
    doc.SetModifiedFlag(FALSE);
    doc.ResetCalibrationPending = 0;

    struct Case {
        const char* name;
        bool rawBeside;
    };
    for (const Case c : {Case{"with a RAW file beside it", true}, Case{"without a RAW file", false}}) {
        SCOPED_TRACE(c.name);
        const std::string stem = c.rawBeside ? "bad" : "lonely";
        const std::string path = WriteText(stem + ".igs", "this is not an IGES file\n");
        if (c.rawBeside)
            WriteText(stem + ".raw", BoxRaw(1, 2, 3));
        const int revision = doc.CadRevision;
        ReadIgs(doc, path);

        // The message and the log give the kit's reason.
        const std::string reason = "IGES line without a section letter in column 73";
        ASSERT_EQ(MessageTexts().size(), 1u);
        EXPECT_EQ(MessageTexts()[0], "Error reading IGES file: " + path + "\n" + reason);
        EXPECT_EQ(ui->Messages()[0].type, static_cast<UINT>(MB_OK));
        const std::string log = LogFile(doc.LogNumber);
        EXPECT_NE(log.find("***** Error reading IGES file: " + path + ": " + reason + " *****"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find(stem + ".raw: defects") == std::string::npos, c.rawBeside) << log;
        EXPECT_FALSE(ui->ProgressOpen());
        EXPECT_EQ(KitProgressShown, 0);
        // Nothing of the box is left.
        EXPECT_EQ(doc.CadBreps[0].GetSize(), 0);
        EXPECT_EQ(doc.CadSurfaces[0].GetSize(), 0);
        EXPECT_EQ(doc.SurfaceCaches[0].GetSize(), 0);
        EXPECT_EQ(doc.PointsPerLine[0].GetSize(), 0);
        EXPECT_EQ(doc.TextureCoords[0].GetSize(), 0);
        EXPECT_TRUE(doc.CadExtent.IsEmpty());
        EXPECT_EQ(doc.CadSphereRadius, 0.0);
        // The mesh is the one beside the file, or there is none.
        if (c.rawBeside) {
            ASSERT_EQ(doc.CadMeshes[0].GetSize(), 12 * 9);
            for (int i = 0; i < doc.CadMeshes[0].GetSize(); ++i)
                EXPECT_LE(doc.CadMeshes[0][i], 3.0f) << i;
            EXPECT_NE(doc.OctreeRoots[0], nullptr);
        } else {
            EXPECT_EQ(doc.CadMeshes[0].GetSize(), 0);
            EXPECT_EQ(doc.OctreeRoots[0], nullptr);
        }
        // The file is kept with its path, as after a read that worked.
        ASSERT_EQ(doc.IgesPaths[0].GetSize(), 1);
        EXPECT_EQ(doc.IgesPaths[0][0], path.c_str());
        ASSERT_EQ(doc.IgesImages[0].GetSize(), 1);
        const std::string bytes = ReadText(path);
        ASSERT_EQ(doc.IgesImageSizes[0][0], bytes.size());
        EXPECT_EQ(std::string(static_cast<const char*>(doc.IgesImages[0][0]), bytes.size()), bytes);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.CadRevision, revision + 200);
        EXPECT_EQ(doc.ResetCalibrationPending, 1);
        EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "IGESPathName", ""), path.c_str());
        ui->Clear();
    }
}

TEST_F(CadDataTest, LoadCadDataReadsTheKeptImagesAgainAndRefusesASecondRun) {
    CVarnoluxDoc doc;
    ReadIgs(doc, WriteBoxBody());
    ASSERT_EQ(doc.CadBreps[0].GetSize(), 1);
    // The image, not the file on disk, is what is read again.
    fs::remove(home / "box.igs");
    doc.StyleCount = 2;
    doc.CurrentStyle = 1;

    doc.CadLoading = 1;
    doc.LoadCadData();
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "Be patient!  CAD data is currently being loaded.");
    EXPECT_EQ(doc.CadBreps[0].GetSize(), 1);

    doc.CadLoading = 0;
    doc.CadLoaded = 0;
    doc.LoadCadData();
    EXPECT_EQ(doc.CadBreps[0].GetSize(), 2);
    EXPECT_EQ(doc.CadBreps[1].GetSize(), 0);
    EXPECT_TRUE(fs::exists(home / "tempOut.igs"));
    EXPECT_EQ(doc.CurrentStyle, 1);
    EXPECT_EQ(doc.CadLoaded, 1);
    EXPECT_EQ(doc.CadLoading, 0);
    const std::string page = LogFile(doc.LogNumber);
    size_t count = 0;
    for (size_t at = page.find("CAD data load complete"); at != std::string::npos;
         at = page.find("CAD data load complete", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(CadDataTest, WriteIwFileStoresTheCurrentStyleAsAPartFile) {
    CVarnoluxDoc doc;
    ReadIgs(doc, WriteBoxBody());
    const std::string part = (home / "box.iw").string();
    ui->ChooseFileNext(CString(part.c_str()));
    doc.OnWriteIwFile();
    EXPECT_TRUE(MessageTexts().empty());

    IwTA<IwCurve*> curves;
    IwTA<IwSurface*> surfaces;
    IwTA<long> trees;
    IwTA<IwBrep*> breps;
    ASSERT_EQ(IwBrepData::ReadPartFromFile(*KitContext, part.c_str(), curves, surfaces, trees, breps,
                                           IwFileType_Binary),
              IW_SUCCESS);
    ASSERT_EQ(breps.GetSize(), 1);
    EXPECT_EQ(breps[0]->GetFaceCount(), doc.CadBreps[0][0]->GetFaceCount());
    for (int i = 0; i < breps.GetSize(); ++i)
        delete breps[i];

    ui->ChooseFileNext(CString((home / "missing" / "box.iw").c_str()));
    doc.OnWriteIwFile();
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "Error writing IW file: " + (home / "missing" / "box.iw").string());
}

// Files that real CAD systems write with a fault that leaves no doubt, or with no surfaces at all, load
// without a message; the log says what was tolerated or missing.
TEST_F(CadDataTest, ToleratedAndSurfacelessFilesLoadAndAreLogged) {
    const std::string data = test_support::SourcePath() + "/tests/kit/data/";
    std::string unwrapped = ReadText(data + "trimmed144.igs");
    std::erase(unwrapped, '\n');
    struct Case {
        const char* name;
        std::string bytes;
        int breps;
        std::vector<std::string> logged; // each after the file's path
    };
    const Case cases[] = {
        {"no line ends",
         unwrapped,
         1,
         {": IGES file without line ends: its lines are read as records of 80 columns", ": 1 of 1 faces"}},
        {"curves alone", ReadText(data + "curve126.igs"), 0, {" holds no surfaces *****"}},
        {"a face that cannot be converted",
         ReadText(data + "square-and-plane.igs"),
         1,
         {": Face of IGES entity of type 108 at directory entry 27 left out (a face has no finite parameter "
          "bounds)",
          ": 1 of 2 faces"}},
        {"a face the translator makes nothing of",
         ReadText(data + "bounded-on-arc.igs"),
         1,
         {": Face of IGES entity of type 143 at directory entry 31 left out (the translator makes no face of "
          "it)",
          ": 1 of 2 faces"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVarnoluxDoc doc;
        const std::string path = WriteText("part.igs", c.bytes);
        WriteText("part.raw", BoxRaw(1, 2, 3));
        ReadIgs(doc, path);
        EXPECT_TRUE(ui->Messages().empty());
        EXPECT_EQ(doc.CadBreps[0].GetSize(), c.breps);
        EXPECT_EQ(doc.CadSurfaces[0].GetSize(), 0);
        const std::string log = LogFile(doc.LogNumber);
        for (const std::string& logged : c.logged) {
            EXPECT_NE(log.find(path + logged), std::string::npos) << logged << "\n" << log;
        }
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        ui->Clear();
    }
}

TEST_F(CadDataTest, CapitalExtensionFindsTheMesh) {
    CVarnoluxDoc doc;
    ReadIgs(doc, WriteBoxBody("box.IGS"));
    EXPECT_EQ(doc.CadBreps[0].GetSize(), 1);
    EXPECT_EQ(doc.CadMeshes[0].GetSize(), 12 * 9);
    EXPECT_NE(doc.OctreeRoots[0], nullptr);
    EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(CadDataTest, CancelledChoiceStillRenewsTheDisplayBitmap) {
    CVarnoluxDoc doc;
    delete doc.DisplayBitmap;
    doc.DisplayBitmap = new CDib(7, 5, 8);
    ui->ChooseFileNext(std::nullopt);
    doc.OnReadIgsDataFile();
    ASSERT_NE(doc.DisplayBitmap, nullptr);
    EXPECT_EQ(doc.DisplayBitmap->Width(), 300);
    EXPECT_EQ(doc.DisplayBitmap->Height(), 200);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.CadRevision, 0);
}

TEST_F(CadDataTest, PixelsPlacedOnTheBody) {
    CVarnoluxDoc doc;
    ReadIgs(doc, WriteBoxBody());
    doc.CaptureBoundaryLines();
    // Pixel (0, 0) at the body's top corner of smallest x.
    doc.ResetCalibration();
    IwExtent3d lines;
    ASSERT_TRUE(doc.GetBoundaryLinesExtent(lines));
    IwVector3d centre;
    double radius = 0;
    lines.ComputeSphereBound(centre, radius);

    struct Case {
        float column, row;
        bool hit;
    };
    const Case cases[] = {
        {1, 1, true},    {50, 20, true},   {99, 39, true},  {25.5f, 10.25f, true}, {0.5f, 39.5f, true},
        {-5, 10, false}, {105, 10, false}, {50, -3, false}, {50, 45, false},       {-1, -1, false},
    };
    const IwVector3d size(kDx, kDy, kDz);
    for (const Case& c : cases) {
        const float near[3] = {c.column, c.row, -1000.0f}, far[3] = {c.column, c.row, -1001.0f};
        float a[3], b[3];
        doc.BitmapToCad(near, a);
        doc.BitmapToCad(far, b);
        const IwVector3d P(a[0], a[1], a[2]);
        const IwVector3d D = IwVector3d(b[0], b[1], b[2]) - P;
        const std::optional<LineHit> truth = BoxHitNearest(P, D, size);
        ASSERT_EQ(truth.has_value(), c.hit) << c.column << "," << c.row;

        const IwVector3d before(-7, -7, -7);
        IwVector3d point = before, normal = before;
        doc.LastHitPoint = before;
        const int r = doc.IntersectRayWithCad(P, D, point, normal);
        EXPECT_EQ(r, c.hit ? 1 : 0) << c.column << "," << c.row;
        if (!c.hit) {
            ExpectNear(point, before, 0, "untouched point");
            ExpectNear(normal, before, 0, "untouched normal");
            ExpectNear(doc.LastHitPoint, before, 0, "untouched last hit");
            continue;
        }
        ExpectNear(point, truth->point, 1e-3, "surface point");
        ExpectNear(normal, truth->normal, 1e-9, "outward unit normal");
        ExpectNear(doc.LastHitPoint, point, 0, "last hit");
        ExpectNear(doc.LastRayStart, P, 0, "last ray start");
        EXPECT_NEAR(doc.LastHitNormal.Length(), radius / 10.0, 1e-9);
    }

    // Without an octree nothing is placed.
    doc.ReadPcFile(WriteText("cloud.pc", "0 0 0 1 0 0 0 1 0\n").c_str());
    IwVector3d point, normal;
    EXPECT_EQ(doc.IntersectRayWithCad(IwVector3d(50, -1000, 20), IwVector3d(0, 1, 0), point, normal), 0);
}

// The sensor looks along +y: it sees the box's side at y = 0 and none of the side at y = kDy behind it.
// Asking leaves the last placement as it was.
TEST_F(CadDataTest, SensorSeesTheSideFacingItAndNotTheSideBehind) {
    CVarnoluxDoc doc;
    ReadIgs(doc, WriteBoxBody());
    doc.CaptureBoundaryLines();
    doc.ResetCalibration();
    const IwVector3d before(-7, -7, -7);
    doc.LastHitPoint = before;
    struct Case {
        float x, y, z;
        bool seen;
    };
    const float dx = static_cast<float>(kDx), dy = static_cast<float>(kDy), dz = static_cast<float>(kDz);
    const Case cases[] = {
        {dx / 2, 0, dz / 2, true},   {1, 0, 1, true},   {dx - 1, 0, dz - 1, true},
        {dx / 2, dy, dz / 2, false}, {1, dy, 1, false}, {dx - 1, dy, dz - 1, false},
    };
    for (const Case& c : cases) {
        const float point[3] = {c.x, c.y, c.z};
        EXPECT_EQ(doc.SensorSees(point, 1e-3), c.seen) << c.x << "," << c.y << "," << c.z;
    }
    ExpectNear(doc.LastHitPoint, before, 0, "untouched last hit");
    // A point just behind the near side is hidden, within the tolerance it is not.
    const float behind[3] = {static_cast<float>(kDx / 2), 0.5f, static_cast<float>(kDz / 2)};
    EXPECT_FALSE(doc.SensorSees(behind, 0.1));
    EXPECT_TRUE(doc.SensorSees(behind, 1.0));

    // Without an octree nothing hides anything.
    doc.ReadPcFile(WriteText("cloud.pc", "0 0 0 1 0 0 0 1 0\n").c_str());
    const float far[3] = {static_cast<float>(kDx / 2), static_cast<float>(kDy), static_cast<float>(kDz / 2)};
    EXPECT_TRUE(doc.SensorSees(far, 1e-3));
}

// The placement marker's length comes from the boundary lines of the current style at the time of the
// placement, whatever changed them since the last one: a line added, the lines cleared and replaced by
// as many other points, another style.
TEST_F(CadDataTest, PlacementMarkerFollowsTheCurrentBoundaryLines) {
    CVarnoluxDoc doc;
    ReadIgs(doc, WriteBoxBody());
    doc.CaptureBoundaryLines();
    const IwVector3d P(kDx / 2, -1000, kDz / 2), D(0, 1, 0);
    // The marker's length after a placement, checked against the lines' extent as it is now.
    const auto placedMarker = [&](const char* what) {
        IwExtent3d lines;
        doc.GetBoundaryLinesExtent(lines);
        IwVector3d centre;
        double radius = 0;
        lines.ComputeSphereBound(centre, radius);
        IwVector3d point, normal;
        EXPECT_EQ(doc.IntersectRayWithCad(P, D, point, normal), 1) << what;
        EXPECT_NEAR(doc.LastHitNormal.Length(), radius / 10.0, 1e-9 * (1.0 + radius)) << what;
        return doc.LastHitNormal.Length();
    };
    const double captured = placedMarker("captured lines");
    EXPECT_EQ(placedMarker("the same lines again"), captured);

    double across[6] = {0, 0, 0, 40 * kDx, 0, 0};
    doc.AddBoundaryPolyline(across, 2);
    const double longer = placedMarker("a long line added");
    EXPECT_GT(longer, 10 * captured);

    // Cleared and replaced by one line of as many points each time: the storage is reused.
    doc.DeleteBodyStyleData(TRUE);
    double shortLine[6] = {0, 0, 0, 1, 0, 0};
    doc.AddBoundaryPolyline(shortLine, 2);
    const double small = placedMarker("one short line");
    doc.DeleteBodyStyleData(TRUE);
    doc.AddBoundaryPolyline(across, 2);
    EXPECT_GT(placedMarker("one long line of as many points"), 100 * small);

    // A second style with the short line only: the marker follows the style shown.
    doc.OnNewEmptyBodyStyle();
    ASSERT_EQ(doc.CurrentStyle, 1);
    ReadIgs(doc, WriteBoxBody());
    doc.AddBoundaryPolyline(shortLine, 2);
    EXPECT_NEAR(placedMarker("second style"), small, 1e-12);
    doc.CurrentStyle = 0;
    EXPECT_GT(placedMarker("first style again"), 100 * small);
}

TEST_F(CadDataTest, CapturedCurvesAndEmptyStyles) {
    CVarnoluxDoc doc;
    doc.CaptureBoundaryLines();
    EXPECT_EQ(doc.PointsPerLine[0].GetSize(), 0);
    EXPECT_EQ(doc.BoundaryPoints[0].GetSize(), 0);

    // Two straight curves on style 1: one line each, in order, points rounded to floats.
    doc.StyleCount = 2;
    doc.CurrentStyle = 1;
    const double ends[2][2][3] = {{{0.1, 0.2, 0.3}, {1.1, 2.2, 3.3}}, {{-5, 0, 7.7}, {-5, 9.9, 7.7}}};
    for (const auto& e : ends) {
        IwNurbsCurveStore store;
        ASSERT_EQ(store.Allocate(1, 1), IW_SUCCESS);
        store.controlPoints = {{e[0][0], e[0][1], e[0][2], 1.0}, {e[1][0], e[1][1], e[1][2], 1.0}};
        store.knots = {0, 0, 1, 1};
        IwBSplineCurve* curve = nullptr;
        ASSERT_EQ(IwBSplineCurve::CreateFromStore(*KitContext, store, curve), IW_SUCCESS);
        doc.CadCurves[1].Add(curve);
    }
    doc.CaptureBoundaryLines();
    EXPECT_EQ(doc.PointsPerLine[0].GetSize(), 0);
    ASSERT_EQ(doc.PointsPerLine[1].GetSize(), 2);
    int offset = 0;
    for (int line = 0; line < 2; ++line) {
        const int n = doc.PointsPerLine[1][line];
        ASSERT_GE(n, 2);
        EXPECT_EQ(doc.LineStates[1][line], 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(doc.BoundaryPoints[1][3 * offset + k], static_cast<float>(ends[line][0][k]));
            EXPECT_EQ(doc.BoundaryPoints[1][3 * (offset + n - 1) + k], static_cast<float>(ends[line][1][k]));
        }
        offset += n;
    }
    EXPECT_EQ(doc.BoundaryPoints[1].GetSize(), 3 * offset);

    // With no capturing document the receiver drops what it is given.
    double stray[3] = {1, 2, 3};
    BoundaryPolylineCallback(stray, 1);
    EXPECT_EQ(doc.PointsPerLine[1].GetSize(), 2);
}

} // namespace
} // namespace document_test
