#include "kit_test_support.h"
#include "support/occt_fixtures.h"

#include "kit/IwBrepData.h"
#include "kit/IwCacheMgrBrep.h"
#include "kit/IwIges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace kittest;

namespace {

// Reads one brep of an IGES file; the test owns it.
std::unique_ptr<IwBrep> ReadBrep(IwContext& context, const std::string& path) {
    IwTA<IwBrep*> breps;
    if (iwiges_ReadIges(context, path.c_str(), nullptr, 0, nullptr, 0, &breps, 1, 0) != IW_SUCCESS ||
        breps.GetSize() != 1) {
        for (IwBrep* b : breps) {
            delete b;
        }
        return nullptr;
    }
    return std::unique_ptr<IwBrep>(breps[0]);
}

// A table form holding copies of a brep's tables and geometry.
std::unique_ptr<IwBrepData> DataOf(IwContext& context, const IwBrep& brep) {
    auto data = std::make_unique<IwBrepData>(context, 1);
    data->m_tables = brep.GetTables();
    data->m_dBrepTolerance = 0.25;
    for (IwCurve* c : brep.GetUVCurves()) {
        data->m_uvCurves.Add(c->Clone(context));
    }
    for (IwCurve* c : brep.Get3DCurves()) {
        data->m_curves3d.Add(c->Clone(context));
    }
    for (IwSurface* s : brep.GetSurfaces()) {
        data->m_surfaces.Add(s->Clone(context));
    }
    return data;
}

std::vector<Polyline> Drawn(const IwBrep& brep) {
    PolylineCapture capture;
    brep.Draw();
    return capture.lines();
}

} // namespace

TEST(KitBrep, TopologyFromDataRebuildsTheSameBrep) {
    TempDir dir;
    ASSERT_TRUE(WriteBoxIges(dir.File("box.igs"), 10, 20, 30));
    IwContext context;
    auto original = ReadBrep(context, dir.File("box.igs"));
    ASSERT_TRUE(original);
    auto data = DataOf(context, *original);

    auto rebuilt = std::unique_ptr<IwBrep>(new (context) IwBrep(context));
    ASSERT_EQ(rebuilt->MakeTopologyFromData(*data), IW_SUCCESS) << iwos_GetLastErrorMessage();
    EXPECT_TRUE(rebuilt->GetTables() == original->GetTables());
    EXPECT_EQ(rebuilt->GetTolerance(), 0.25);
    // The brep holds its own copies: the table form can go first.
    data.reset();
    auto a = Drawn(*original), b = Drawn(*rebuilt);
    ASSERT_EQ(a.size(), 12u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], b[i]) << i;
    }
    IwExtent3d boxA, boxB;
    original->CalculateBoundingBox(boxA);
    rebuilt->CalculateBoundingBox(boxB);
    EXPECT_EQ(boxA.GetMin(), boxB.GetMin());
    EXPECT_EQ(boxA.GetMax(), boxB.GetMax());
}

TEST(KitBrep, TopologyWithBadReferencesIsRefusedWholly) {
    IwContext context;
    auto source = ReadBrep(context, DataFile("trimmed144.igs"));
    ASSERT_TRUE(source);
    struct Case {
        const char* name;
        std::function<void(IwBrepData&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"surface index past the list", [](IwBrepData& d) { d.m_tables.faces[0].surface = 7; },
         "out of range"},
        {"unresolved curve", [](IwBrepData& d) { d.m_tables.edges[0].curve = IW_UNRESOLVED_INDEX; },
         "unresolved"},
        {"unresolved vertex", [](IwBrepData& d) { d.m_tables.edges[1].endVertex = IW_UNRESOLVED_INDEX; },
         "unresolved"},
        {"loop range past the table", [](IwBrepData& d) { d.m_tables.loops[0].numberOfEdgeuses = 40; },
         "range"},
        {"huge face loop count", [](IwBrepData& d) { d.m_tables.faces[0].numberOfLoops = 0xffffffffu; },
         "range"},
        {"mate reference past the table", [](IwBrepData& d) { d.m_tables.edgeuses[0].mateNextEU = -100; },
         "edgeuse"},
        {"most negative edgeuse reference",
         [](IwBrepData& d) { d.m_tables.edges[0].primaryEdgeuse = INT32_MIN; }, "edgeuse"},
        {"UV curve past the list", [](IwBrepData& d) { d.m_tables.edgeuses[2].uvCurve = 5000; },
         "out of range"},
        {"region shells past the table", [](IwBrepData& d) { d.m_tables.regions[0].numberOfShells = 9; },
         "range"},
        {"unknown shell kind", [](IwBrepData& d) { d.m_tables.shells[0].kind = 7; }, "kind"},
        {"composite list shorter than its counts",
         [](IwBrepData& d) {
             d.m_tables.compositeFaces = IwTA<uint32_t>();
             d.m_tables.compositeFaces.Add(2);
         },
         "composite"},
        {"vertex not a number", [](IwBrepData& d) { d.m_tables.vertices[0].point.y = NAN; }, "number"},
        {"reversed edge interval", [](IwBrepData& d) { d.m_tables.edges[0].interval.SetMinMax(1, 0); },
         "interval"},
        {"missing surface",
         [](IwBrepData& d) {
             delete d.m_surfaces[0];
             d.m_surfaces[0] = nullptr;
         },
         "missing"},
        {"3-D curve in the UV list", [](IwBrepData& d) { std::swap(d.m_uvCurves[0], d.m_curves3d[0]); },
         "two-dimensional"},
    };
    auto brep = std::unique_ptr<IwBrep>(new (context) IwBrep(context));
    for (const Case& c : cases) {
        auto data = DataOf(context, *source);
        c.spoil(*data);
        const long before = context.GetObjectCount();
        EXPECT_EQ(brep->MakeTopologyFromData(*data), IW_ERR_GENERAL) << c.name;
        EXPECT_EQ(context.GetObjectCount(), before) << c.name << ": the copies made are freed";
        EXPECT_EQ(brep->GetFaceCount() + brep->GetTables().regions.GetSize(), 0) << c.name;
        EXPECT_NE(iwos_GetLastErrorMessage().find(c.reason), std::string::npos)
            << c.name << ": " << iwos_GetLastErrorMessage();
    }
    // The same brep still takes good data afterwards.
    auto good = DataOf(context, *source);
    EXPECT_EQ(brep->MakeTopologyFromData(*good), IW_SUCCESS);
    EXPECT_EQ(brep->GetEdgeCount(), 4);
}

TEST(KitBrep, ToleranceMustBeAPositiveNumber) {
    IwContext context;
    IwBrep brep(context);
    EXPECT_EQ(brep.SetTolerance(0.1), IW_SUCCESS);
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        EXPECT_EQ(brep.SetTolerance(bad), IW_ERR_GENERAL) << bad;
    }
    EXPECT_EQ(brep.GetTolerance(), 0.1);
    IwExtent3d box({1, 1, 1}, {2, 2, 2});
    ASSERT_EQ(brep.CalculateBoundingBox(box), IW_SUCCESS);
    EXPECT_TRUE(box.IsEmpty()) << "an empty brep has the empty box";
}

TEST(KitBrep, NormalsModeAddsSegmentsAlongTheFaceNormal) {
    IwContext context;
    auto brep = ReadBrep(context, DataFile("trimmed144.igs"));
    ASSERT_TRUE(brep);
    DrawingModes modes(2, 2, 4);
    auto lines = Drawn(*brep);
    ASSERT_GT(lines.size(), 4u);
    for (size_t i = 4; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 2u);
        const IwVector3d& foot = lines[i][0];
        EXPECT_TRUE(foot.x > 2.5 && foot.x < 7.5 && foot.y > 2.5 && foot.y < 7.5)
            << "inside the trimmed square";
        IwVector3d d = lines[i][1] - foot;
        EXPECT_NEAR(std::abs(d.z), d.Length(), 1e-12);
        EXPECT_GT(d.Length(), 0.0);
    }
}

TEST(KitBrep, ShadedModesChangeNothingForTheReceiver) {
    IwContext context;
    auto brep = ReadBrep(context, DataFile("trimmed144.igs"));
    ASSERT_TRUE(brep);
    std::vector<Polyline> reference;
    for (int shaded : {0, 1, 2}) {
        DrawingModes modes(2, shaded, 0);
        auto lines = Drawn(*brep);
        if (reference.empty()) {
            reference = lines;
        }
        EXPECT_EQ(lines, reference) << shaded;
    }
    EXPECT_EQ(reference.size(), 4u);
}

TEST(KitBrep, CacheManagerServesRepeatedDrawingAndBoxes) {
    IwContext context;
    auto brep = ReadBrep(context, DataFile("trimmed144.igs"));
    ASSERT_TRUE(brep);
    DrawingModes modes(2, 2, 3);
    auto uncached = Drawn(*brep);
    {
        IwCacheMgrBrep cache(100, 100, 100, 100);
        ASSERT_EQ(IwCacheMgrBrep::GetCurrent(), &cache);
        EXPECT_EQ(Drawn(*brep), uncached);
        IwExtent3d first, second;
        brep->CalculateBoundingBox(first);
        const unsigned long hitsBefore = cache.GetHitCount();
        EXPECT_EQ(Drawn(*brep), uncached);
        brep->CalculateBoundingBox(second);
        EXPECT_GT(cache.GetHitCount(), hitsBefore);
        EXPECT_EQ(first.GetMax(), second.GetMax());

        // New topology gives the brep a new identity: nothing stale is served.
        auto data = std::make_unique<IwBrepData>(context, 1);
        ASSERT_EQ(brep->MakeTopologyFromData(*data), IW_SUCCESS);
        EXPECT_TRUE(Drawn(*brep).empty());
        IwExtent3d emptied;
        brep->CalculateBoundingBox(emptied);
        EXPECT_TRUE(emptied.IsEmpty());
    }
    EXPECT_EQ(IwCacheMgrBrep::GetCurrent(), nullptr);
}

TEST(KitBrep, CurveDrawnWithDerivativesAddsTangents) {
    IwContext context;
    KitLists lists;
    ASSERT_EQ(iwiges_ReadIges(context, DataFile("curve126.igs").c_str(), &lists.curves, 1, nullptr, 0,
                              nullptr, 0, 0),
              IW_SUCCESS);
    PolylineCapture capture;
    lists.curves[0]->DrawWDeriv(lists.curves[0]->GetNaturalInterval(), 1);
    const Polyline curve = capture.lines().at(0);
    ASSERT_EQ(capture.lines().size(), 1 + curve.size());
    // The tangent at the start points along the first control-polygon leg (1, 2, 0.5).
    IwVector3d d = capture.lines()[1][1] - capture.lines()[1][0];
    EXPECT_NEAR(d.AngleBetween({1, 2, 0.5}), 0.0, 1e-9);
}
