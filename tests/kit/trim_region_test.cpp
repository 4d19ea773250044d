// The part of a surface that a face's trim loops leave: the triangles drawn for it and its box, on loops that
// leave a column of the tessellation grid and come back, loops along grid lines and holes.

#include "kit_test_support.h"

#include "kit/IwBSplineSurface.h"
#include "kit/IwIges.h"
#include "kit/IwTessellate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace kittest;

namespace {

// A flat bicubic patch on which (u, v) lands at (u, v, 0) over the unit square.
std::unique_ptr<IwBSplineSurface> UnitPatch(IwContext& context) {
    IwNurbsSurfaceStore store;
    EXPECT_EQ(store.Allocate(3, 3, 3, 3), IW_SUCCESS);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            store.At(i, j) = {i / 3.0, j / 3.0, 0.0, IW_NO_WEIGHT};
        }
    }
    store.knotsU = store.knotsV = {0, 0, 0, 0, 1, 1, 1, 1};
    IwBSplineSurface* surface = nullptr;
    EXPECT_EQ(IwBSplineSurface::CreateFromStore(context, store, surface), IW_SUCCESS);
    return std::unique_ptr<IwBSplineSurface>(surface);
}

std::vector<IwVector2d> Reversed(std::vector<IwVector2d> loop) {
    std::reverse(loop.begin(), loop.end());
    return loop;
}

// Open to the right: the loop leaves the grid's columns between x = 0.3 and 0.95 and comes back.
const std::vector<IwVector2d> kC = {{0.05, 0.05}, {0.95, 0.05}, {0.95, 0.3},  {0.3, 0.3},
                                    {0.3, 0.7},   {0.95, 0.7},  {0.95, 0.95}, {0.05, 0.95}};

void ExpectBox(const IwExtent3d& box, const IwVector3d& min, const IwVector3d& max) {
    EXPECT_LT(box.GetMin().DistanceBetween(min), 1e-9) << box.GetMin().x << " " << box.GetMin().y;
    EXPECT_LT(box.GetMax().DistanceBetween(max), 1e-9) << box.GetMax().x << " " << box.GetMax().y;
}

} // namespace

TEST(KitTrimRegion, DrawsAndBoxesOnlyWhatTheLoopsEnclose) {
    struct Case {
        const char* name;
        IwTrimLoops loops;
        double area;
        IwVector2d min, max;
    };
    // The grid's lines lie at multiples of 1/8.
    const std::vector<Case> cases = {
        {"rectangle",
         {{{0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}}},
         0.81,
         {0.05, 0.05},
         {0.95, 0.95}},
        {"the whole domain", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 1.0, {0, 0}, {1, 1}},
        {"C open to the right", {kC}, 0.55, {0.05, 0.05}, {0.95, 0.95}},
        {"C open to the right, clockwise", {Reversed(kC)}, 0.55, {0.05, 0.05}, {0.95, 0.95}},
        {"C open at the top",
         {{{0.05, 0.05},
           {0.95, 0.05},
           {0.95, 0.95},
           {0.7, 0.95},
           {0.7, 0.3},
           {0.3, 0.3},
           {0.3, 0.95},
           {0.05, 0.95}}},
         0.55,
         {0.05, 0.05},
         {0.95, 0.95}},
        {"E with two notches",
         {{{0.05, 0.05},
           {0.95, 0.05},
           {0.95, 0.2},
           {0.3, 0.2},
           {0.3, 0.4},
           {0.95, 0.4},
           {0.95, 0.6},
           {0.3, 0.6},
           {0.3, 0.8},
           {0.95, 0.8},
           {0.95, 0.95},
           {0.05, 0.95}}},
         0.55,
         {0.05, 0.05},
         {0.95, 0.95}},
        {"C whose notch runs along grid lines",
         {{{0.05, 0.05},
           {0.95, 0.05},
           {0.95, 0.25},
           {0.375, 0.25},
           {0.375, 0.75},
           {0.95, 0.75},
           {0.95, 0.95},
           {0.05, 0.95}}},
         0.81 - 0.575 * 0.5,
         {0.05, 0.05},
         {0.95, 0.95}},
        {"square with a hole on grid lines",
         {{{0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}},
          {{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}}},
         0.81 - 0.25,
         {0.05, 0.05},
         {0.95, 0.95}},
        {"C reaching the domain's right side",
         {{{0.05, 0.05}, {1, 0.05}, {1, 0.3}, {0.3, 0.3}, {0.3, 0.7}, {1, 0.7}, {1, 0.95}, {0.05, 0.95}}},
         0.95 * 0.9 - 0.7 * 0.4,
         {0.05, 0.05},
         {1, 0.95}},
    };
    IwContext context;
    const auto patch = UnitPatch(context);
    ASSERT_NE(patch, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IwTriangles triangles;
        iwtess_SurfaceRegion(*patch, patch->GetNaturalUVDomain(), c.loops, triangles);
        EXPECT_NEAR(triangles.Area(), c.area, 1e-9);
        IwExtent3d drawn;
        for (const IwVector3d& p : triangles.vertices) {
            drawn.AddPoint(p);
        }
        ExpectBox(drawn, {c.min.x, c.min.y, 0}, {c.max.x, c.max.y, 0});
        // The box without the triangles is theirs.
        IwExtent3d box;
        iwtess_SurfaceRegionExtent(*patch, patch->GetNaturalUVDomain(), c.loops, box);
        ExpectBox(box, drawn.GetMin(), drawn.GetMax());
    }
}

// On a curved surface of many spans the box is that of the drawn triangles' vertices to the last bit, though
// it skips the spans whose control points lie inside it already.
TEST(KitTrimRegion, BoxIsTheDrawnTrianglesBoxOnACurvedSurface) {
    constexpr int kPoles = 14;
    IwNurbsSurfaceStore store;
    ASSERT_EQ(store.Allocate(kPoles - 1, kPoles - 1, 3, 3), IW_SUCCESS);
    for (int i = 0; i < kPoles; ++i) {
        for (int j = 0; j < kPoles; ++j) {
            // A swell in the middle and a ripple that sets some control points well off the surface.
            const double z = 30.0 * std::sin(0.3 * i) * std::cos(0.25 * j) + 4.0 * ((i * 7 + j * 5) % 3);
            store.At(i, j) = {10.0 * i, 8.0 * j, z, IW_NO_WEIGHT};
        }
    }
    store.knotsU = {0, 0, 0, 0};
    for (int k = 1; k < kPoles - 3; ++k) {
        store.knotsU.push_back(k);
    }
    store.knotsU.insert(store.knotsU.end(), 4, kPoles - 3);
    store.knotsV = store.knotsU;
    IwContext context;
    IwBSplineSurface* made = nullptr;
    ASSERT_EQ(IwBSplineSurface::CreateFromStore(context, store, made), IW_SUCCESS);
    const std::unique_ptr<IwBSplineSurface> surface(made);
    const IwExtent2d domain = surface->GetNaturalUVDomain();
    const double n = kPoles - 3;
    // A face's region ends where its trim's box does, inside spans.
    const IwExtent2d inner(0.7, 1.3, 9.2, 10.1);
    const IwTrimLoops innerRectangle = {{{0.7, 1.3}, {9.2, 1.3}, {9.2, 10.1}, {0.7, 10.1}}};
    struct Case {
        const char* name;
        IwExtent2d region;
        IwTrimLoops loops;
    };
    const std::vector<Case> cases = {
        {"untrimmed", domain, {}},
        {"trimmed to its domain", domain, {{{0, 0}, {n, 0}, {n, n}, {0, n}}}},
        {"inner rectangle", domain, innerRectangle},
        {"inner rectangle in its own region", inner, innerRectangle},
        {"inner region, untrimmed", inner, {}},
        {"C",
         domain,
         {{{0.5, 0.5},
           {10.5, 0.5},
           {10.5, 3.3},
           {3.3, 3.3},
           {3.3, 7.7},
           {10.5, 7.7},
           {10.5, 10.5},
           {0.5, 10.5}}}},
    };
    for (const auto& [name, region, loops] : cases) {
        SCOPED_TRACE(name);
        IwTriangles triangles;
        triangles.withNormals = false;
        iwtess_SurfaceRegion(*surface, region, loops, triangles);
        ASSERT_FALSE(triangles.vertices.empty());
        IwExtent3d drawn;
        for (const IwVector3d& p : triangles.vertices) {
            drawn.AddPoint(p);
        }
        IwExtent3d box;
        iwtess_SurfaceRegionExtent(*surface, region, loops, box);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(box.GetMin()[c], drawn.GetMin()[c]) << "min " << c;
            EXPECT_EQ(box.GetMax()[c], drawn.GetMax()[c]) << "max " << c;
        }
    }
}

// The same C-shaped face read from an IGES file: what Read IGS's box and the shaded drawing make of it.
TEST(KitTrimRegion, ConcaveFaceFromIgesIsDrawnAndBoxedAsTrimmed) {
    IwContext context;
    KitLists lists;
    ASSERT_EQ(iwiges_ReadIges(
                  context, (test_support::SourcePath() + "/tests/kit/iges-corpus/c-shaped-trim.igs").c_str(),
                  nullptr, 0, &lists.surfaces, 1, &lists.breps, 1, 0),
              IW_SUCCESS);
    ASSERT_EQ(lists.breps.GetSize(), 1);
    IwBrep& brep = *lists.breps[0];
    ASSERT_EQ(brep.GetFaceCount(), 1);
    brep.SetTolerance(0.1);
    IwExtent3d box;
    ASSERT_EQ(brep.CalculateBoundingBox(box), IW_SUCCESS);
    ExpectBox(box, {0.05, 0.05, 0}, {0.95, 0.95, 0});
    IwTriangles triangles;
    brep.TessellateFace(0, triangles);
    EXPECT_NEAR(triangles.Area(), 0.55, 1e-9);
}
