#include "kit_test_support.h"
#include "support/CommaDecimalLocale.h"
#include "support/occt_fixtures.h"

#include "kit/IwBSplineCurve.h"
#include "kit/IwBSplineSurface.h"
#include "kit/IwIges.h"
#include "kit/IwTessellate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace kittest;

namespace {

IwStatus ReadAll(IwContext& context, const std::string& path, KitLists& lists) {
    return iwiges_ReadIges(context, path.c_str(), &lists.curves, 1, &lists.surfaces, 1, &lists.breps, 1, 0);
}

// Cubic Bezier of the hand-written 126 curve, evaluated independently of the kit.
IwVector3d Curve126(double t) {
    const IwVector3d p[4] = {{0, 0, 0}, {1, 2, 0.5}, {3, 2, 1}, {4, 0, 1.5}};
    double s = 1 - t;
    return p[0] * (s * s * s) + p[1] * (3 * s * s * t) + p[2] * (3 * s * t * t) + p[3] * (t * t * t);
}

// Height of the hand-written 128 patch above (x, y): the centre control point of height 4 weighted by the
// product of the middle quadratic basis functions; x = 20 u and y = 20 v because the net is uniform.
double Surface128Height(double x, double y) {
    double u = x / 20.0, v = y / 20.0;
    return 4.0 * (2 * u * (1 - u)) * (2 * v * (1 - v));
}

std::string Key(const IwVector3d& p) {
    char text[96];
    std::snprintf(text, sizeof text, "%.6f %.6f %.6f", p.x + 0.0, p.y + 0.0, p.z + 0.0);
    return text;
}

} // namespace

// IGES numbers read the same in every locale.
class KitIgesInLocale : public test_support::LocaleTest {};
VARNOLUX_IN_BOTH_LOCALES(KitIgesInLocale);

TEST_P(KitIgesInLocale, HandWrittenCurveKeepsTheFilesInchUnits) {
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, DataFile("curve126.igs"), lists), IW_SUCCESS) << iwos_GetLastErrorMessage();
    ASSERT_EQ(lists.curves.GetSize(), 1);
    EXPECT_EQ(lists.surfaces.GetSize(), 0);
    EXPECT_EQ(lists.breps.GetSize(), 0);
    ASSERT_TRUE(lists.curves[0]->IsKindOf(IwBSplineCurve_TYPE));
    const IwNurbsCurveStore& store = static_cast<IwBSplineCurve*>(lists.curves[0])->GetStore();
    ASSERT_EQ(store.lastIndex, 3);
    EXPECT_EQ(store.degree, 3);
    // The file is in inches; the values stay as written (no conversion to millimetres).
    EXPECT_EQ(store.controlPoints[3], (IwPoint4d{4.0, 0.0, 1.5, IW_NO_WEIGHT}));
    EXPECT_EQ(lists.curves[0]->GetNaturalInterval(), IwExtent1d(0.0, 1.0));

    PolylineCapture capture;
    ASSERT_EQ(lists.curves[0]->DrawWDeriv(lists.curves[0]->GetNaturalInterval(), 0), IW_SUCCESS);
    ASSERT_EQ(capture.lines().size(), 1u);
    const Polyline& line = capture.lines()[0];
    ASSERT_GE(line.size(), 8u);
    for (size_t i = 0; i < line.size(); ++i) {
        // Tessellation points are evenly spaced in the curve's single span.
        double t = double(i) / double(line.size() - 1);
        EXPECT_LT(line[i].DistanceBetween(Curve126(t)), 1e-12) << i;
    }
}

TEST(KitIges, CurvesAreLeftOutWithoutACurveList) {
    // The CAD load passes no curve list: a file of curves then reads as nothing, successfully.
    IwContext context;
    KitLists lists;
    ASSERT_EQ(iwiges_ReadIges(context, DataFile("curve126.igs").c_str(), nullptr, 1, &lists.surfaces, 1,
                              &lists.breps, 1, 0),
              IW_SUCCESS);
    EXPECT_EQ(lists.surfaces.GetSize() + lists.breps.GetSize(), 0);
    EXPECT_EQ(context.GetObjectCount(), 0);
}

TEST(KitIges, HandWrittenSurfaceIsAFaceBoundedByItsEdgesOnTheTrueSurface) {
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, DataFile("surface128.igs"), lists), IW_SUCCESS) << iwos_GetLastErrorMessage();
    // An untrimmed surface reads as a brep of one face within the surface's own boundary.
    EXPECT_EQ(lists.surfaces.GetSize(), 0);
    ASSERT_EQ(lists.breps.GetSize(), 1);
    IwBrep* brep = lists.breps[0];
    ASSERT_EQ(brep->GetFaceCount(), 1);
    EXPECT_EQ(brep->GetSurfaces()[0]->GetNaturalUVDomain(), IwExtent2d(0, 0, 1, 1));

    DrawingModes modes(2, 2, 3);
    PolylineCapture capture;
    ASSERT_EQ(brep->Draw(), IW_SUCCESS);
    // Four boundary edges and four interior iso-lines in each direction.
    ASSERT_EQ(capture.lines().size(), 12u);
    IwExtent3d box;
    brep->CalculateBoundingBox(box);
    double highest = 0.0;
    for (const Polyline& line : capture.lines()) {
        for (const IwVector3d& p : line) {
            EXPECT_NEAR(p.z, Surface128Height(p.x, p.y), 1e-12);
            EXPECT_TRUE(box.Contains(p));
            highest = std::max(highest, p.z);
        }
    }
    EXPECT_GT(highest, 0.9);
    EXPECT_LT(box.GetMax().z, 1.1);
    for (int i = 0; i < 4; ++i) {
        for (const IwVector3d& p : capture.lines()[i]) {
            EXPECT_EQ(p.z, 0.0) << "boundary " << i;
        }
    }
}

TEST(KitIges, HandWrittenTrimmedSquareBecomesABrep) {
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, DataFile("trimmed144.igs"), lists), IW_SUCCESS) << iwos_GetLastErrorMessage();
    ASSERT_EQ(lists.breps.GetSize(), 1);
    EXPECT_EQ(lists.surfaces.GetSize(), 0);
    IwBrep* brep = lists.breps[0];
    EXPECT_EQ(brep->GetFaceCount(), 1);
    EXPECT_EQ(brep->GetEdgeCount(), 4);
    EXPECT_EQ(brep->GetVertexCount(), 4);
    EXPECT_EQ(brep->GetTables().regions.GetSize(), 1);
    EXPECT_EQ(brep->GetTables().regions[0].isVoidRegion, 1);

    IwExtent3d box;
    ASSERT_EQ(brep->CalculateBoundingBox(box), IW_SUCCESS);
    // The box of the face as trimmed, not of the 10 x 10 plane it is cut from.
    EXPECT_LT(box.GetMin().DistanceBetween({2.5, 2.5, 0}), 1e-9);
    EXPECT_LT(box.GetMax().DistanceBetween({7.5, 7.5, 0}), 1e-9);

    PolylineCapture capture;
    ASSERT_EQ(brep->Draw(), IW_SUCCESS);
    ASSERT_EQ(capture.lines().size(), 4u);
    std::map<std::string, int> corners;
    for (const Polyline& line : capture.lines()) {
        for (const IwVector3d& p : line) {
            bool onSquare = (std::abs(p.x - 2.5) < 1e-9 || std::abs(p.x - 7.5) < 1e-9 ||
                             std::abs(p.y - 2.5) < 1e-9 || std::abs(p.y - 7.5) < 1e-9) &&
                            p.x > 2.5 - 1e-9 && p.x < 7.5 + 1e-9 && p.y > 2.5 - 1e-9 && p.y < 7.5 + 1e-9;
            EXPECT_TRUE(onSquare) << Key(p);
            EXPECT_EQ(p.z, 0.0);
        }
        ++corners[Key(line.front())];
        ++corners[Key(line.back())];
    }
    ASSERT_EQ(corners.size(), 4u);
    for (const auto& [corner, uses] : corners) {
        EXPECT_EQ(uses, 2) << corner;
    }
}

TEST(KitIges, TrimmedFacesClipTheirInteriorLines) {
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, DataFile("trimmed144.igs"), lists), IW_SUCCESS);
    struct Case {
        int surfaceMode;
        double lowest;  // smallest x and y of any iso-line point
        double highest; // largest
    };
    // Trimmed mode keeps the interior lines inside the square; base-surface mode draws them over the plane.
    for (const Case& c : {Case{2, 2.5, 7.5}, Case{0, 0.0, 10.0}}) {
        DrawingModes modes(c.surfaceMode, 2, 3);
        PolylineCapture capture;
        lists.breps[0]->Draw();
        ASSERT_EQ(capture.lines().size(), 4u + 8u) << c.surfaceMode;
        double lo = 1e9, hi = -1e9;
        for (size_t i = 4; i < capture.lines().size(); ++i) {
            for (const IwVector3d& p : capture.lines()[i]) {
                lo = std::min({lo, p.x, p.y});
                hi = std::max({hi, p.x, p.y});
            }
        }
        EXPECT_GE(lo, c.lowest - 1e-9) << c.surfaceMode;
        EXPECT_LE(hi, c.highest + 1e-9) << c.surfaceMode;
        EXPECT_LT(lo, c.lowest + 1.0) << c.surfaceMode;
        EXPECT_GT(hi, c.highest - 1.0) << c.surfaceMode;
    }
}

TEST(KitIges, ShadedTrianglesCoverTheFacesAsTrimmed) {
    // The square cut from one flat cell of a plane, a cylinder read face by face (the periodic side and two
    // discs cut from planes) and parts of a cylinder.
    TempDir dir;
    ASSERT_TRUE(WriteCylinderIges(dir.File("cylinder.igs"), 5.0, 12.0));
    struct Case {
        std::string path;
        double area;
        double tolerance; // relative; the chords of curved faces fall a little short
    };
    const double pi = std::acos(-1.0);
    // Quarter cylinders whose angles lie in the first period, past it, and across its start, where the
    // conversion brings the periodic surface into another period than the face's curves on it.
    for (auto [name, u1, u2] :
         {std::tuple{"first.igs", 0.5, 2.0}, std::tuple{"past.igs", 7.0, 8.5},
          std::tuple{"across.igs", -0.75, 0.75}, std::tuple{"whole.igs", -1e-9, 2 * pi - 1e-9}}) {
        ASSERT_TRUE(WriteCylinderPatchIges(dir.File(name), 4.0, 10.0, u1, u2));
    }
    const Case cases[] = {{DataFile("trimmed144.igs"), 25.0, 1e-12},
                          {dir.File("cylinder.igs"), 2 * pi * 5.0 * 12.0 + 2 * pi * 25.0, 5e-3},
                          {dir.File("first.igs"), 4.0 * 1.5 * 10.0, 5e-3},
                          {dir.File("past.igs"), 4.0 * 1.5 * 10.0, 5e-3},
                          {dir.File("across.igs"), 4.0 * 1.5 * 10.0, 5e-3},
                          {dir.File("whole.igs"), 2 * pi * 4.0 * 10.0, 5e-3}};
    for (const Case& c : cases) {
        IwContext context;
        KitLists lists;
        ASSERT_EQ(ReadAll(context, c.path, lists), IW_SUCCESS) << c.path;
        IwTriangles triangles;
        IwExtent3d boxes;
        for (IwBrep* brep : lists.breps) {
            IwExtent3d box;
            brep->CalculateBoundingBox(box);
            boxes.Union(box, boxes);
            for (int f = 0; f < brep->GetFaceCount(); ++f) {
                brep->TessellateFace(f, triangles);
            }
        }
        EXPECT_NEAR(triangles.Area(), c.area, c.tolerance * c.area) << c.path;
        EXPECT_LT(triangles.Area(), c.area * (1 + 1e-9)) << c.path;
        for (const IwVector3d& p : triangles.vertices) {
            ASSERT_TRUE(boxes.Contains(p)) << c.path << " " << Key(p);
        }
    }
}

TEST(KitIges, OpenCascadeBoxIsOneBrepAndDrawsEachEdgeOnce) {
    TempDir dir;
    ASSERT_TRUE(WriteBoxIges(dir.File("box.igs"), 10, 20, 30));
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, dir.File("box.igs"), lists), IW_SUCCESS) << iwos_GetLastErrorMessage();
    ASSERT_EQ(lists.breps.GetSize(), 1);
    EXPECT_EQ(lists.surfaces.GetSize() + lists.curves.GetSize(), 0);
    IwBrep* brep = lists.breps[0];
    EXPECT_EQ(brep->GetFaceCount(), 6);
    EXPECT_EQ(brep->GetEdgeCount(), 12);
    EXPECT_EQ(brep->GetVertexCount(), 8);
    // The infinite region and the solid's own region, each with one shell of six faceuses.
    ASSERT_EQ(brep->GetTables().regions.GetSize(), 2);
    EXPECT_EQ(brep->GetTables().shells.GetSize(), 2);
    EXPECT_EQ(brep->GetTables().faceuses.GetSize(), 12);

    IwExtent3d box;
    brep->CalculateBoundingBox(box);
    EXPECT_LT(box.GetMin().DistanceBetween({0, 0, 0}), 1e-9);
    EXPECT_LT(box.GetMax().DistanceBetween({10, 20, 30}), 1e-9);

    // Output off (the default): the receiver alone gets the polylines, one per edge.
    ASSERT_EQ(iwgfx_GetOpenGLOutput(), 0);
    PolylineCapture capture;
    ASSERT_EQ(brep->Draw(), IW_SUCCESS);
    ASSERT_EQ(capture.lines().size(), 12u);
    std::set<std::pair<std::string, std::string>> edges;
    for (const Polyline& line : capture.lines()) {
        ASSERT_EQ(line.size(), 2u);
        for (const IwVector3d& p : line) {
            for (double value : {p.x, p.y, p.z}) {
                EXPECT_TRUE(value == 0.0 || value == 10.0 || value == 20.0 || value == 30.0) << Key(p);
            }
        }
        // A box edge changes exactly one coordinate.
        IwVector3d d = line[1] - line[0];
        EXPECT_EQ((d.x != 0) + (d.y != 0) + (d.z != 0), 1);
        std::string a = Key(line[0]), b = Key(line[1]);
        edges.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
    }
    EXPECT_EQ(edges.size(), 12u) << "every edge exactly once";
}

TEST(KitIges, OpenCascadeCylinderFacesBecomeBrepsOnTheTrueGeometry) {
    TempDir dir;
    ASSERT_TRUE(WriteCylinderIges(dir.File("cylinder.igs"), 5.0, 12.0));
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, dir.File("cylinder.igs"), lists), IW_SUCCESS) << iwos_GetLastErrorMessage();
    // Written face by face: the lateral face and the two caps, each an independent trimmed surface.
    ASSERT_EQ(lists.breps.GetSize(), 3);
    IwExtent3d all;
    size_t expectedLines = 0;
    PolylineCapture capture;
    DrawingModes modes(2, 2, 3);
    for (IwBrep* brep : lists.breps) {
        ASSERT_EQ(brep->GetFaceCount(), 1);
        expectedLines += brep->GetEdgeCount();
        IwExtent3d box;
        brep->CalculateBoundingBox(box);
        all.Union(box, all);
        brep->Draw();
    }
    EXPECT_GT(capture.lines().size(), expectedLines) << "edges plus interior iso-lines";
    // The reader approximates some of the file's circles within the modelling tolerance (1e-5).
    const double tolerance = 1e-5;
    for (const Polyline& line : capture.lines()) {
        for (const IwVector3d& p : line) {
            double r = std::hypot(p.x, p.y);
            bool onSide = std::abs(r - 5.0) < tolerance && p.z > -1e-9 && p.z < 12.0 + 1e-9;
            bool onCap = r < 5.0 + tolerance && (std::abs(p.z) < 1e-9 || std::abs(p.z - 12.0) < 1e-9);
            EXPECT_TRUE(onSide || onCap) << Key(p);
            EXPECT_TRUE(all.Contains(p)) << Key(p);
        }
    }
    // Enclosing, and within a few percent of the true box.
    EXPECT_LE(all.GetMin().x, -5.0);
    EXPECT_GE(all.GetMin().x, -5.25);
    EXPECT_GE(all.GetMax().y, 5.0);
    EXPECT_LE(all.GetMax().y, 5.25);
    EXPECT_NEAR(all.GetMax().z, 12.0, 1e-9);
}

// A circle's exact B-spline meets the angle only at its knots; a trim between them is drawn where the face's
// edges are, not up to a degree along the circle away.
TEST(KitIges, TrimsOnACylinderBetweenItsKnotsLieOnTheTrueEdges) {
    constexpr double radius = 106.0, height = 100.0;
    // Corners (angle, height) of the face and of its hole: sides along the axis, around it and slanted.
    const std::vector<std::pair<double, double>> face = {
        {0.0, 0.0}, {M_PI, 0.0}, {M_PI, height}, {0.0, height}};
    const std::vector<std::pair<double, double>> hole = {{0.4, 30.0}, {1.2, 30.0}, {1.2, 70.0}, {0.7, 70.0}};
    TempDir dir;
    ASSERT_TRUE(WriteCylinderWithHoleIges(dir.File("window.igs"), radius, height, hole));
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, dir.File("window.igs"), lists), IW_SUCCESS) << iwos_GetLastErrorMessage();
    ASSERT_EQ(lists.breps.GetSize(), 1);
    const IwBrep& brep = *lists.breps[0];
    ASSERT_EQ(brep.GetFaceCount(), 1);
    const IwSurface& surface = *brep.GetSurfaces()[static_cast<int>(brep.GetTables().faces[0].surface)];
    std::vector<std::vector<IwVector2d>> loops;
    brep.GetFaceTrimLoops(0, loops);
    ASSERT_EQ(loops.size(), 2u);
    // Distance within the unrolled cylinder (arc length, height) to the sides of a polygon of corners.
    auto toSides = [&](double s, double z, const std::vector<std::pair<double, double>>& corners) {
        double best = 1e9;
        for (size_t i = 0; i < corners.size(); ++i) {
            const double ax = radius * corners[i].first, az = corners[i].second;
            const double bx = radius * corners[(i + 1) % corners.size()].first;
            const double bz = corners[(i + 1) % corners.size()].second;
            const double dx = bx - ax, dz = bz - az;
            const double t = std::clamp(((s - ax) * dx + (z - az) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
            best = std::min(best, std::hypot(s - ax - t * dx, z - az - t * dz));
        }
        return best;
    };
    double worst = 0.0;
    size_t points = 0;
    for (const auto& loop : loops) {
        for (const IwVector2d& uv : loop) {
            const IwVector3d p = surface.EvaluatePoint(uv);
            double angle = std::atan2(p.y, p.x);
            if (angle < -0.5 * M_PI) {
                angle += 2.0 * M_PI;
            }
            const double off =
                std::hypot(std::hypot(p.x, p.y) - radius,
                           std::min(toSides(radius * angle, p.z, face), toSides(radius * angle, p.z, hole)));
            EXPECT_LE(off, 1e-4) << Key(p);
            worst = std::max(worst, off);
            ++points;
        }
    }
    EXPECT_GE(points, face.size() + hole.size());
    std::cout << "trim points " << points << ", farthest from the true edges " << worst << std::endl;
}

TEST(KitIges, OpenCascadePatchIsAFaceMatchingTheOriginal) {
    TempDir dir;
    ASSERT_TRUE(WritePatchIges(dir.File("patch.igs")));
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, dir.File("patch.igs"), lists), IW_SUCCESS) << iwos_GetLastErrorMessage();
    EXPECT_EQ(lists.surfaces.GetSize(), 0);
    ASSERT_EQ(lists.breps.GetSize(), 1);
    DrawingModes modes(2, 2, 3);
    PolylineCapture capture;
    lists.breps[0]->Draw();
    ASSERT_EQ(capture.lines().size(), 12u);
    for (const Polyline& line : capture.lines()) {
        for (const IwVector3d& p : line) {
            EXPECT_LT(PatchDistance(p.x, p.y, p.z), 1e-7) << Key(p);
        }
    }
}

TEST(KitIges, OffsetSurfacesAreFacesOnTheTrueOffsetSurface) {
    // A revolution's offset is the revolution of an offset meridian where the meridian lies in a plane
    // through the axis (the cone), not where it does not (the hyperboloid); a patch's offset is approximated
    // directly.
    const std::tuple<OffsetBasis, double, const char*> cases[] = {
        {OffsetBasis::Cone, 2.5, "cone, outwards"},
        {OffsetBasis::Cone, -4.0, "cone, inwards"},
        {OffsetBasis::Hyperboloid, 2.5, "hyperboloid"},
        {OffsetBasis::Patch, 1.5, "patch"},
    };
    for (const auto& [basis, distance, name] : cases) {
        TempDir dir;
        ASSERT_TRUE(WriteOffsetIges(dir.File("offset.igs"), basis, distance)) << name;
        IwContext context;
        KitLists lists;
        ASSERT_EQ(ReadAll(context, dir.File("offset.igs"), lists), IW_SUCCESS) << name;
        ASSERT_EQ(lists.breps.GetSize(), 1) << name;
        ASSERT_EQ(lists.breps[0]->GetFaceCount(), 1) << name;
        IwExtent3d box;
        lists.breps[0]->CalculateBoundingBox(box);
        DrawingModes modes(2, 2, 3);
        PolylineCapture capture;
        lists.breps[0]->Draw();
        ASSERT_FALSE(capture.lines().empty()) << name;
        // The surface is converted within 1e-3, the box is the converted surface's, and the edges keep their
        // own curves.
        const double tolerance = 1e-3;
        const IwVector3d margin(tolerance, tolerance, tolerance);
        IwExtent3d near;
        near.SetMinMax(box.GetMin() - margin, box.GetMax() + margin);
        for (const Polyline& line : capture.lines()) {
            for (const IwVector3d& p : line) {
                EXPECT_LT(OffsetDistance(basis, distance, p.x, p.y, p.z), tolerance) << name << " " << Key(p);
                EXPECT_TRUE(near.Contains(p)) << name << " " << Key(p);
            }
        }
    }
}

TEST(KitIges, AFaceThatCannotBeConvertedIsLeftOutAndReported) {
    // The trimmed square beside an unbounded plane, which has no finite parameter bounds.
    IwContext context;
    KitLists lists;
    IwIgesReport report;
    ASSERT_EQ(iwiges_ReadIges(context, DataFile("square-and-plane.igs").c_str(), nullptr, 1, &lists.surfaces,
                              1, &lists.breps, 1, 0, &report),
              IW_SUCCESS)
        << iwos_GetLastErrorMessage();
    ASSERT_EQ(lists.breps.GetSize(), 1);
    EXPECT_EQ(lists.breps[0]->GetFaceCount(), 1);
    IwTriangles triangles;
    lists.breps[0]->TessellateFace(0, triangles);
    EXPECT_NEAR(triangles.Area(), 25.0, 1e-9) << "the square is the face read";
    EXPECT_EQ(report.facesFound, 2);
    EXPECT_EQ(report.facesRead, 1);
    ASSERT_EQ(report.notices.size(), 1u);
    EXPECT_EQ(report.notices[0],
              "Face of IGES entity of type 108 at directory entry 27 left out (a face has no "
              "finite parameter bounds)");
}

TEST(KitIges, ReadReportsAboutAHundredProgressTexts) {
    IwContext context;
    KitLists lists;
    DebugCapture debug;
    ASSERT_EQ(ReadAll(context, DataFile("trimmed144.igs"), lists), IW_SUCCESS);
    ASSERT_EQ(debug.texts().size(), 101u);
    for (int i = 0; i <= 100; ++i) {
        EXPECT_EQ(debug.texts()[i], "Reading IGES file: " + std::to_string(i) + "%\n");
    }
}

TEST(KitIges, ReadsAppendToListsThatHoldObjects) {
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, DataFile("trimmed144.igs"), lists), IW_SUCCESS);
    ASSERT_EQ(ReadAll(context, DataFile("surface128.igs"), lists), IW_SUCCESS);
    ASSERT_EQ(ReadAll(context, DataFile("trimmed144.igs"), lists), IW_SUCCESS);
    EXPECT_EQ(lists.breps.GetSize(), 3);
    EXPECT_EQ(lists.surfaces.GetSize(), 0);
    EXPECT_NE(lists.breps[0], lists.breps[2]);
}

TEST(KitIges, UnreadableFilesFailCleanlyAndLeaveTheListsAlone) {
    TempDir dir;
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.File(name), std::ios::binary) << bytes;
        return dir.File(name);
    };
    std::string trimmed;
    {
        std::ifstream in(DataFile("trimmed144.igs"), std::ios::binary);
        trimmed.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string noParameters = trimmed.substr(0, trimmed.find("128,1,1"));
    std::string badSurface = trimmed;
    badSurface.replace(badSurface.find("128,1,1,1,1"), 11, "128,9,9,9,9");
    std::string noUnit = trimmed;
    noUnit.replace(noUnit.find("2,2HMM,"), 7, "0,2HXX,");
    // Knots that decrease lose the surface, and without the trimmed surface the curve on that surface is
    // translated on its own.
    std::string lostSurface = trimmed;
    lostSurface.replace(lostSurface.find("1,0,0,0,0,1,1,"), 14, "1,0,0,1,1,0,0,");
    // The same lost surface under its trimmed surface, whose translation meets the curve as its contour.
    const std::string lostUnderTrim = lostSurface;
    for (const char* line : {"     144      15", "     144       0", "144,1,1,0,23;"}) {
        const size_t at = lostSurface.find(line);
        lostSurface.erase(at, lostSurface.find('\n', at) + 1 - at);
    }
    struct Case {
        const char* name;
        std::string path;
        IwStatus expected;
        const char* reason = "";
    };
    const Case cases[] = {
        {"missing file", dir.File("absent.igs"), IW_ERR_FILE_OPEN},
        {"empty file", write("empty.igs", ""), IW_ERR_GENERAL},
        {"plain text", write("text.igs", "this is not an IGES file\nat all\n"), IW_ERR_GENERAL},
        {"binary junk", write("junk.igs", std::string("\x00\xff\x13\x37\x80", 5) + std::string(4000, '\xfe')),
         IW_ERR_GENERAL},
        {"parameter section cut off", write("cut.igs", noParameters), IW_ERR_GENERAL},
        {"surface counts that do not fit", write("bad.igs", badSurface), IW_ERR_GENERAL},
        {"no known length unit", write("unit.igs", noUnit), IW_ERR_GENERAL, "no known length unit"},
        {"curve on a surface that cannot be translated", write("lost.igs", lostSurface), IW_ERR_GENERAL,
         "lies on a surface that cannot be translated"},
        {"trimmed surface on a surface that cannot be translated", write("lost144.igs", lostUnderTrim),
         IW_ERR_GENERAL, "lies on a surface that cannot be translated"},
        {"directory named", dir.File(""), IW_ERR_GENERAL},
    };
    IwContext context;
    KitLists lists;
    ASSERT_EQ(ReadAll(context, DataFile("trimmed144.igs"), lists), IW_SUCCESS);
    const long objects = context.GetObjectCount();
    for (const Case& c : cases) {
        iwos_ClearLastErrorMessage();
        DebugCapture debug;
        IwIgesReport report;
        report.notices.push_back("left from an earlier read");
        IwStatus status = iwiges_ReadIges(context, c.path.c_str(), &lists.curves, 1, &lists.surfaces, 1,
                                          &lists.breps, 1, 0, &report);
        if (c.expected == IW_ERR_FILE_OPEN) {
            EXPECT_EQ(status, IW_ERR_FILE_OPEN) << c.name;
        } else {
            EXPECT_NE(status, IW_SUCCESS) << c.name;
        }
        EXPECT_EQ(lists.breps.GetSize(), 1) << c.name;
        EXPECT_EQ(lists.surfaces.GetSize() + lists.curves.GetSize(), 0) << c.name;
        EXPECT_EQ(context.GetObjectCount(), objects) << c.name << ": nothing half-built is kept";
        const std::string error = iwos_GetLastErrorMessage();
        EXPECT_NE(error.find("Geometry kit error"), std::string::npos) << c.name;
        EXPECT_NE(error.find(c.path), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // The report holds the reason alone, for a message that names the file itself.
        EXPECT_FALSE(report.reason.empty()) << c.name;
        EXPECT_NE(error.find(report.reason + ": " + c.path), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(report.reason.find(c.reason), std::string::npos) << c.name << ": " << report.reason;
        EXPECT_TRUE(report.notices.empty()) << c.name;
        ASSERT_FALSE(debug.texts().empty()) << c.name;
        EXPECT_EQ(debug.texts().back(), error + "\n") << c.name << ": the report reaches the debug receiver";
    }
}

#include "kit/IwIgesCheck.h"

namespace {

// The file's records one after another, without line ends.
std::string Unwrapped(std::string text) {
    std::erase(text, '\n');
    return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The start and global sections of the file, with one entity of the type, form and parameters in its place.
std::string OneEntity(const std::string& file, int type, std::string parameters, int form = 0) {
    char directory[170];
    std::snprintf(directory, sizeof directory,
                  "%8d       1       0       0       0       0       0       000000000D      1\n"
                  "%8d       0       0       1%8d                               0D      2\n",
                  type, type, form);
    parameters.resize(64, ' ');
    return file.substr(0, file.find("     126       1")) + directory + parameters + "       1P      1\n" +
           "S      1G      3D      2P      1                                        T      1\n";
}

} // namespace

TEST(KitIges, StructureCheckRefusesWhatTheTranslatorCannotSurvive) {
    std::string good;
    {
        std::ifstream in(DataFile("curve126.igs"), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string why;
    ASSERT_EQ(iwiges_CheckStructure(good, why), IW_SUCCESS) << why;
    // Replacements keep the line length, so the columns stay in place.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"short line", replaced("Hand-written IGES test fixture", "x\n"), "column 73"},
        {"unknown section", replaced("S      1\n", "X      1\n"), "unknown section"},
        {"no terminate section", good.substr(0, good.rfind("S      1G")), "incomplete"},
        {"parameter pointer past the data", replaced("     126       1", "     126       9"), "outside"},
        {"directory not numeric", replaced("     126       1", "     12x       1"), "not numeric"},
        {"degree above the index", replaced("126,3,3,", "126,3,5,"), "index or degree"},
        {"negative index", replaced("126,3,3,0,", "126,-3,3,0"), "index or degree"},
        {"too few control points", replaced("126,3,3,", "126,9,3,"), "fewer parameters"},
        {"too few property values",
         good.substr(0, good.find("     126       1")) +
             "     406       1       0       0       0       0       0       000000000D      1\n"
             "     406       0       0       1       1                               0D      2\n" +
             "406,6,1,2,0,0;" + std::string(50, ' ') + "       1P      1\n" +
             good.substr(good.find("S      1G")),
         "holds fewer parameters than its count requires (parameter 1)"},
        {"Hollerith past the end", replaced("126,3,3,0,", "126,999H3,"), "index or degree"},
        {"parameter line of no entry", replaced("1P      2", "4P      2"),
         "line 2 belongs to no directory entry"},
        {"pointer inside its own data", replaced("     126       1", "     126       2"),
         "does not point to its parameter data"},
        {"records without line ends, one column lost", Unwrapped(good).erase(100, 1), "section letter"},
        {"letters for a sequence number", replaced("G      3", "GSTEP  3"), "line 4 has no sequence number"},
        {"a coordinate beyond a double's range", replaced("1.0D0,2.0D0,0.5D0,", "1.0D0,2.0D999,0.5,"),
         "number too large"},
        {"a coordinate beyond the range by its digits", replaced("1.0D0,2.0D0,0.5D0,", "1.0D0,20.D308,0.5,"),
         "number too large"},
        {"parameter data cut off, the count kept",
         good.substr(0, good.find("1.5D0,0.0D0")) + good.substr(good.find("S      1G")),
         "entry 1 has parameter data that is cut off"},
        // Parameters the translator reads as numbers and, where they are none, takes from leftover memory.
        {"a knot that is no number", replaced("126,3,3,0,0,1,0,0,0,0,0,1,", "126,3,3,0,0,1,0,0,0,0,0,(,"),
         "entity of type 126 at directory entry 1 holds a parameter that is not a number (parameter 11)"},
        {"a flag written as a real", replaced("126,3,3,0,0,1,", "126,3,3,0,.,1,"),
         "holds a parameter that is not an integer (parameter 4)"},
        {"a control point in a Hollerith string", replaced("2.0D0,0.5D0,", "2.0D0,3H0.5,"),
         "holds a parameter that is not a number (parameter 24)"},
        {"an exponent without digits", replaced("1.5D0,0.0D0,1.0D0,", "1.5D+,0.0D0,1.0D0,"),
         "holds a parameter that is not a number (parameter 30)"},
        {"two numbers in one parameter", replaced("1.0D0,0.0D0,0.0D0,0.0D0;", "1.0D0,0.0D0,0.0D0,0 0D0;"),
         "holds a parameter that is not a number (parameter 35)"},
        {"a surface's knot that is no number",
         Replaced(Slurp(DataFile("surface128.igs")), "0,0,0,1,1,1,1.0D0", "0,0,0,1,1,l,1.0D0"),
         "entity of type 128 at directory entry 1 holds a parameter that is not a number (parameter 21)"},
        {"a transformation matrix's element that is no number",
         OneEntity(good, 124, "124,1.0,0.0,0.0,5.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,O.0;"),
         "entity of type 124 at directory entry 1 holds a parameter that is not a number (parameter 12)"},
        {"a circular arc's plane that is no number", OneEntity(good, 100, "100,Z,0.0,0.0,1.0,0.0,0.0,1.0;"),
         "entity of type 100 at directory entry 1 holds a parameter that is not a number (parameter 1)"},
        // Counts of the entities that no corpus file holds, each claiming more than follows it.
        {"copious data's pairs", OneEntity(good, 106, "106,1,99999999,0.0,1.0,2.0;", 11),
         "entity of type 106 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "2)"},
        {"copious data's triples, as many pairs", OneEntity(good, 106, "106,2,2,1.0,2.0,3.0;", 2),
         "holds fewer parameters than its count requires (parameter 2)"},
        {"a centre line's points", OneEntity(good, 106, "106,1,3,0.0,1.0,2.0,3.0,4.0;", 20),
         "entity of type 106 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "2)"},
        {"a spline surface's patches", OneEntity(good, 114, "114,3,1,1,99999999,0.0,1.0,0.0,1.0;"),
         "entity of type 114 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "4)"},
        {"a boolean tree's items", OneEntity(good, 180, "180,99999999,-1,-2,1;"),
         "entity of type 180 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "1)"},
        {"a solid assembly's matrices", OneEntity(good, 184, "184,2,3,5,7;"), "(parameter 1)"},
        {"a general note's strings", OneEntity(good, 212, "212,2,3,1.0,1.0,1,0.0,0.0,0,0,0.0,0.0,0.0,3HABC;"),
         "entity of type 212 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "1)"},
        {"a leader's segments", OneEntity(good, 214, "214,99999999,1.0,1.0,0.0,0.0,0.0;"), "(parameter 1)"},
        {"a general symbol's leaders", OneEntity(good, 228, "228,3,1,5,99999999,7;"),
         "entity of type 228 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "4)"},
        {"a text font's pen motions", OneEntity(good, 310, "310,1,3HSTD,0,8,1,65,8,0,99999999,0,0,0;"),
         "entity of type 310 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "9)"},
        {"an attribute's text templates", OneEntity(good, 322, "322,3HTAB,1,1,1,1,99999999,3;", 2),
         "entity of type 322 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "6)"},
        {"a drawing's annotations", OneEntity(good, 404, "404,1,3,0.0,0.0,99999999,5;"),
         "entity of type 404 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "5)"},
        {"a rectangular array's list",
         OneEntity(good, 412, "412,3,1.0,0.,0.,0.,2,2,1.0,1.0,0.0,99999999,0,1;"),
         "entity of type 412 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "11)"},
        {"a network subfigure's connect points",
         OneEntity(good, 420, "420,3,0.,0.,0.,1.,1.,1.,0,3HREF,0,99999999,5;"),
         "entity of type 420 at directory entry 1 holds fewer parameters than its count requires (parameter "
         "11)"},
        {"a negative count", OneEntity(good, 502, "502,-1;"),
         "entity of type 502 at directory entry 1 holds a negative count (parameter 1)"},
        // Numbers of the entities the translator translates that no corpus file holds.
        {"a conic's coefficient", OneEntity(good, 104, "104,1.0,0.0,1.0,0.0,0.0,-1.0,0.0,1.0,0.0,O.0,1.0;"),
         "entity of type 104 at directory entry 1 holds a parameter that is not a number (parameter 10)"},
        {"a point's coordinate", OneEntity(good, 116, "116,1.0,2.0,Z,0;"),
         "entity of type 116 at directory entry 1 holds a parameter that is not a number (parameter 3)"},
        {"an offset curve's distance",
         OneEntity(good, 130, "130,3,1,0,0,0,1.0,0.0,1.0,0.0,0.0,0.0,Z,0.0,0.0;"),
         "entity of type 130 at directory entry 1 holds a parameter that is not a number (parameter 12)"},
        {"a cylinder's radius", OneEntity(good, 192, "192,3,5,R,0;"),
         "entity of type 192 at directory entry 1 holds a parameter that is not a number (parameter 3)"},
        {"a subfigure instance's scale", OneEntity(good, 408, "408,3,0.0,0.0,0.0,S;"),
         "entity of type 408 at directory entry 1 holds a parameter that is not a number (parameter 5)"},
        {"a group's member written as a real", OneEntity(good, 402, "402,2,3,5.;", 7),
         "entity of type 402 at directory entry 1 holds a parameter that is not an integer (parameter 3)"},
        {"a spline curve's segment count written as a real", OneEntity(good, 112, "112,3,0,3,1.,0.0,1.0;"),
         "entity of type 112 at directory entry 1 holds a parameter that is not an integer (parameter 4)"},
    };
    for (const Case& c : cases) {
        why.clear();
        EXPECT_EQ(iwiges_CheckStructure(c.bytes, why), IW_ERR_GENERAL) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST(KitIges, StructureCheckToleratesWhatLeavesNoDoubtAndSaysSo) {
    const std::string good = Slurp(DataFile("curve126.igs"));
    std::string carriageReturns = good;
    std::replace(carriageReturns.begin(), carriageReturns.end(), '\n', '\r');
    struct Case {
        const char* name;
        std::string bytes;
        const char* notice; // "" for none
    };
    const Case cases[] = {
        {"as written", good, ""},
        {"carriage returns alone end the lines", carriageReturns, ""},
        {"no line ends", Unwrapped(good), "without line ends"},
        {"DOS end-of-file mark", good + "\x1a", ""},
        {"a coordinate near a double's limit", Replaced(good, "1.0D0,2.0D0,0.5D0,", "1.0D0,1.7D308,0.5,"),
         ""},
        // The translator reads a blank as 0, an integer as a real, and an exponent without a point.
        {"weights written otherwise", Replaced(good, "1.0D0,1.0D0,1.0D0,1.0D0,", "1D0  ,+1   ,     ,1.0e0,"),
         ""},
        {"more parameter lines than it has",
         Replaced(good, "     126       0       0       3", "     126       0       0      20"),
         "entry 1 gives 20 parameter lines where its parameter data has 3"},
        // The B-spline's counts are checked against the whole of its data, not the first line alone.
        {"fewer parameter lines than it has",
         Replaced(good, "     126       0       0       3", "     126       0       0       1"),
         "entry 1 gives 1 parameter lines where its parameter data has 3"},
        // Lists exactly as long as their counts; a list of no items; and numbers in what the translator
        // reads but makes no geometry of, which it reads without them.
        {"copious data's pairs, all there", OneEntity(good, 106, "106,1,2,0.0,1.0,2.0,3.0,4.0;", 1), ""},
        {"a boundary's curves, all there", OneEntity(good, 141, "141,0,1,3,2,5,1,1,7,7,2,0;"), ""},
        {"a loop without parameter-space curves", OneEntity(good, 508, "508,1,0,7,1,1,0;"), ""},
        {"an empty vertex list", OneEntity(good, 502, "502,0;"), ""},
        {"a general note with no number for its height",
         OneEntity(good, 212, "212,1,3,1.0,H,1,0.0,0.0,0,0,0.0,0.0,0.0,3HABC;"), ""},
        {"a property whose count has back pointers after its values", OneEntity(good, 406, "406,1,2,0,0;", 1),
         ""},
    };
    for (const Case& c : cases) {
        std::string why;
        std::vector<std::string> tolerated;
        EXPECT_EQ(iwiges_CheckStructure(c.bytes, why, &tolerated), IW_SUCCESS) << c.name << ": " << why;
        if (*c.notice == '\0') {
            EXPECT_TRUE(tolerated.empty()) << c.name;
        } else {
            ASSERT_EQ(tolerated.size(), 1u) << c.name;
            EXPECT_NE(tolerated[0].find(c.notice), std::string::npos) << c.name << ": " << tolerated[0];
        }
    }
}

TEST(KitIges, TolerantReadsGiveTheWholeBodyAndReportWhatWasTolerated) {
    TempDir dir;
    const std::string trimmed = Slurp(DataFile("trimmed144.igs"));
    std::string counts =
        Replaced(trimmed, "     128       0       0       3", "     128       0       0       9");
    counts = Replaced(counts, "     110       0       0       1", "     110       0       0       2");
    struct Case {
        const char* name;
        std::string bytes;
        const char* notice;
    };
    const Case cases[] = {
        {"no line ends", Unwrapped(trimmed), "without line ends"},
        {"wrong parameter-line counts", counts, "2 IGES directory entries give a parameter-line count"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("tolerated.igs");
        std::ofstream(path, std::ios::binary) << c.bytes;
        IwContext context;
        KitLists lists;
        IwIgesReport report;
        ASSERT_EQ(iwiges_ReadIges(context, path.c_str(), &lists.curves, 1, &lists.surfaces, 1, &lists.breps,
                                  1, 0, &report),
                  IW_SUCCESS)
            << c.name << ": " << iwos_GetLastErrorMessage();
        ASSERT_EQ(lists.breps.GetSize(), 1) << c.name;
        EXPECT_EQ(lists.breps[0]->GetFaceCount(), 1) << c.name;
        EXPECT_EQ(lists.breps[0]->GetEdgeCount(), 4) << c.name;
        EXPECT_TRUE(report.reason.empty()) << c.name;
        ASSERT_EQ(report.notices.size(), 1u) << c.name;
        EXPECT_NE(report.notices[0].find(c.notice), std::string::npos) << c.name << ": " << report.notices[0];
    }
}

TEST(KitIges, EntitiesThatGiveNoGeometryAreLeftOutAndReported) {
    // Two points (type 116) with comments after their ends, as some writers put them: the second comment goes
    // on over a line of its own, which the translator takes as more of the point's parameters, and it makes
    // nothing of that point. The first point is read (as nothing the lists take).
    const auto line = [](const std::string& text, const char* entry, const char* number) {
        return text + std::string(64 - text.size(), ' ') + entry + "P" + number + "\n";
    };
    std::string text = Slurp(DataFile("curve126.igs"));
    text = text.substr(0, text.find("     126"));
    text += "     116       1       0       0       0       0       0       000000000D      1\n"
            "     116       0       0       1       0                               0D      2\n"
            "     116       2       0       0       0       0       0       000000000D      3\n"
            "     116       0       0       1       0                               0D      4\n";
    text += line("116,1.0D0,2.0D0,3.0D0,0;a comment", "       1", "      1");
    text += line("116,4.0D0,5.0D0,6.0D0,0;a comment that goes on", "       3", "      2");
    text += line(" over a second line", "       3", "      3");
    text += "S      1G      3D      4P      3                                        T      1\n";
    TempDir dir;
    const std::string path = dir.File("points.igs");
    std::ofstream(path, std::ios::binary) << text;
    IwContext context;
    KitLists lists;
    IwIgesReport report;
    ASSERT_EQ(iwiges_ReadIges(context, path.c_str(), &lists.curves, 1, &lists.surfaces, 1, &lists.breps, 1, 0,
                              &report),
              IW_SUCCESS)
        << iwos_GetLastErrorMessage();
    EXPECT_EQ(lists.curves.GetSize() + lists.surfaces.GetSize() + lists.breps.GetSize(), 0);
    ASSERT_EQ(report.notices.size(), 2u);
    EXPECT_NE(report.notices[0].find("entry 3 gives 1 parameter lines where its parameter data has 2"),
              std::string::npos)
        << report.notices[0];
    EXPECT_EQ(
        report.notices[1],
        "1 IGES entities of type 116 give no geometry and are left out (the first at directory entry 3)");
}
