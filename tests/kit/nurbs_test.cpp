#include "kit/IwBSplineCurve.h"
#include "kit/IwBSplineSurface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Quarter circle of radius 2 as a rational quadratic: exact, so every evaluated point lies on the circle.
IwNurbsCurveStore QuarterCircle() {
    IwNurbsCurveStore store;
    EXPECT_EQ(store.Allocate(2, 2), IW_SUCCESS);
    const double w = std::sqrt(0.5);
    store.controlPoints = {{2, 0, 0, 1}, {2, 2, 0, w}, {0, 2, 0, 1}};
    store.knots = {0, 0, 0, 1, 1, 1};
    return store;
}

} // namespace

TEST(KitNurbs, RationalCurveIsExactAndDerivativeMatchesDifferences) {
    IwContext context;
    IwBSplineCurve* curve = nullptr;
    ASSERT_EQ(IwBSplineCurve::CreateFromStore(context, QuarterCircle(), curve), IW_SUCCESS);
    EXPECT_EQ(curve->GetDimension(), 3);
    EXPECT_TRUE(curve->IsRational());
    for (double t = 0.0; t <= 1.0; t += 0.125) {
        IwVector3d values[3];
        ASSERT_EQ(curve->Evaluate(t, 2, values), IW_SUCCESS);
        EXPECT_NEAR(values[0].Length(), 2.0, 1e-14) << t;
        // The tangent of a circle is perpendicular to the radius.
        EXPECT_NEAR(values[0].Dot(values[1]), 0.0, 1e-12) << t;
        const double h = 1e-6;
        if (t - h >= 0 && t + h <= 1) {
            IwVector3d difference = (curve->EvaluatePoint(t + h) - curve->EvaluatePoint(t - h)) / (2 * h);
            EXPECT_LT(difference.DistanceBetween(values[1]), 1e-6) << t;
            IwVector3d second =
                (curve->EvaluatePoint(t + h) - values[0] * 2.0 + curve->EvaluatePoint(t - h)) / (h * h);
            EXPECT_LT(second.DistanceBetween(values[2]), 1e-2 * values[2].Length()) << t;
        }
    }
    std::vector<IwVector3d> points;
    curve->Tessellate(curve->GetNaturalInterval(), points);
    ASSERT_GE(points.size(), 8u);
    EXPECT_EQ(points.front(), IwVector3d(2, 0, 0));
    EXPECT_LT(points.back().DistanceBetween({0, 2, 0}), 1e-15);
    IwExtent3d box;
    curve->CalculateBoundingBox(box);
    EXPECT_LT(box.GetMax().x, 2.0 + 1e-9);
    EXPECT_LT(box.GetMax().y, 2.0 + 1e-9);
    EXPECT_GT(box.GetMin().x, -1e-9);
    EXPECT_EQ(context.GetObjectCount(), 1);
    delete curve;
    EXPECT_EQ(context.GetObjectCount(), 0);
}

TEST(KitNurbs, SurfaceEvaluationAndEnclosingBox) {
    // Biquadratic patch over 20 x 20 with the centre control point raised by 4: the centre of the surface
    // lies at height 4 * (1/2)^2 = 1 and its partial derivatives there are along x and y.
    IwNurbsSurfaceStore store;
    ASSERT_EQ(store.Allocate(2, 2, 2, 2), IW_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            store.At(i, j) = {10.0 * i, 10.0 * j, (i == 1 && j == 1) ? 4.0 : 0.0, IW_NO_WEIGHT};
        }
    }
    store.knotsU = store.knotsV = {0, 0, 0, 1, 1, 1};
    IwContext context;
    IwBSplineSurface* surface = nullptr;
    ASSERT_EQ(IwBSplineSurface::CreateFromStore(context, store, surface), IW_SUCCESS);
    IwVector3d point, du, dv;
    ASSERT_EQ(surface->Evaluate({0.5, 0.5}, point, &du, &dv), IW_SUCCESS);
    EXPECT_LT(point.DistanceBetween({10, 10, 1}), 1e-12);
    EXPECT_NEAR(du.y, 0.0, 1e-12);
    EXPECT_NEAR(du.z, 0.0, 1e-12);
    EXPECT_NEAR(dv.x, 0.0, 1e-12);
    IwVector3d normal;
    ASSERT_EQ(surface->EvaluateNormal({0.5, 0.5}, normal), IW_SUCCESS);
    EXPECT_LT(normal.DistanceBetween({0, 0, 1}), 1e-12);
    // Parameters outside the domain are clamped onto it.
    EXPECT_LT(surface->EvaluatePoint({-1, 2}).DistanceBetween({0, 20, 0}), 1e-12);

    IwExtent3d box;
    surface->CalculateBoundingBox(box);
    EXPECT_LE(box.GetMax().z, 4.0);
    EXPECT_GE(box.GetMax().z, 1.0);
    EXPECT_LT(box.GetMax().z, 1.1) << "the refined hull hugs the surface";
    delete surface;
}

TEST(KitNurbs, RefinedHullOfAManySpanRationalSurfaceHugsIt) {
    // Cubic by quadratic, 40 x 9 control points with uneven heights and weights, a double interior knot in u
    // and uneven spans in v: the box must enclose the surface and lie close around it.
    IwNurbsSurfaceStore store;
    const int nu = 39, nv = 8;
    ASSERT_EQ(store.Allocate(nu, nv, 3, 2), IW_SUCCESS);
    for (int i = 0; i <= nu; ++i) {
        for (int j = 0; j <= nv; ++j) {
            store.At(i, j) = {2.0 * i, 3.0 * j + 0.1 * i, ((i * 7 + j * 5) % 11) - 5.0,
                              0.5 + ((i + 2 * j) % 4) * 0.5};
        }
    }
    store.knotsU.assign(4, 0.0);
    for (int k = 1; k <= nu - 3; ++k) {
        store.knotsU.push_back(k == 10 ? 9.0 : k); // knots 9, 9
    }
    store.knotsU.insert(store.knotsU.end(), 4, nu - 2.0);
    store.knotsV = {0, 0, 0, 0.1, 0.15, 0.5, 0.6, 0.62, 0.9, 1, 1, 1};
    IwContext context;
    IwBSplineSurface* surface = nullptr;
    ASSERT_EQ(IwBSplineSurface::CreateFromStore(context, store, surface), IW_SUCCESS);
    const IwExtent2d domain = surface->GetNaturalUVDomain();
    IwExtent3d samples;
    for (int i = 0; i <= 400; ++i) {
        for (int j = 0; j <= 100; ++j) {
            samples.AddPoint(surface->EvaluatePoint(
                {domain.GetUInterval().Evaluate(i / 400.0), domain.GetVInterval().Evaluate(j / 100.0)}));
        }
    }
    IwExtent3d box;
    surface->CalculateBoundingBox(box);
    const double size = samples.GetSize().Length();
    for (int c = 0; c < 3; ++c) {
        const double lo[3] = {box.GetMin().x, box.GetMin().y, box.GetMin().z};
        const double hi[3] = {box.GetMax().x, box.GetMax().y, box.GetMax().z};
        const double slo[3] = {samples.GetMin().x, samples.GetMin().y, samples.GetMin().z};
        const double shi[3] = {samples.GetMax().x, samples.GetMax().y, samples.GetMax().z};
        EXPECT_LE(lo[c], slo[c] + 1e-9) << c;
        EXPECT_GE(hi[c], shi[c] - 1e-9) << c;
        EXPECT_GT(lo[c], slo[c] - 2e-3 * size) << c;
        EXPECT_LT(hi[c], shi[c] + 2e-3 * size) << c;
    }
    delete surface;
}

TEST(KitNurbs, StoresOutsideTheRulesAreRefused) {
    struct Case {
        const char* name;
        void (*spoil)(IwNurbsCurveStore&);
    };
    const Case cases[] = {
        {"decreasing knots", [](IwNurbsCurveStore& s) { s.knots[3] = -1; }},
        {"empty domain", [](IwNurbsCurveStore& s) { s.knots = {0, 0, 0, 0, 0, 0}; }},
        {"knot not a number", [](IwNurbsCurveStore& s) { s.knots[5] = NAN; }},
        {"zero weight", [](IwNurbsCurveStore& s) { s.controlPoints[1].w = 0.0; }},
        {"mixed weights", [](IwNurbsCurveStore& s) { s.controlPoints[2].w = IW_NO_WEIGHT; }},
        {"mixed dimension", [](IwNurbsCurveStore& s) { s.controlPoints[2].z = IW_NO_Z; }},
        {"infinite point", [](IwNurbsCurveStore& s) { s.controlPoints[0].x = INFINITY; }},
        {"missing point", [](IwNurbsCurveStore& s) { s.controlPoints.pop_back(); }},
        {"too few points for the degree", [](IwNurbsCurveStore& s) { s.degree = 3; }},
    };
    IwContext context;
    for (const Case& c : cases) {
        IwNurbsCurveStore store = QuarterCircle();
        c.spoil(store);
        IwBSplineCurve* curve = nullptr;
        EXPECT_NE(IwBSplineCurve::CreateFromStore(context, store, curve), IW_SUCCESS) << c.name;
        EXPECT_EQ(curve, nullptr) << c.name;
    }
    EXPECT_EQ(context.GetObjectCount(), 0);

    IwNurbsCurveStore store;
    EXPECT_NE(store.Allocate(-1, 1), IW_SUCCESS);
    EXPECT_NE(store.Allocate(3, 0), IW_SUCCESS);
    EXPECT_NE(store.Allocate(100, IW_MAX_DEGREE + 1), IW_SUCCESS);
    EXPECT_NE(store.Allocate(int64_t(1) << 40, 3), IW_SUCCESS);
    IwNurbsSurfaceStore surface;
    EXPECT_NE(surface.Allocate(100000, 100000, 3, 3), IW_SUCCESS);
}

TEST(KitNurbs, TwoDimensionalCurveLiesInThePlane) {
    IwNurbsCurveStore store;
    ASSERT_EQ(store.Allocate(1, 1), IW_SUCCESS);
    store.controlPoints = {{0.25, 0.5, IW_NO_Z, IW_NO_WEIGHT}, {0.75, 0.5, IW_NO_Z, IW_NO_WEIGHT}};
    store.knots = {0, 0, 2, 2};
    IwContext context;
    IwBSplineCurve* curve = nullptr;
    ASSERT_EQ(IwBSplineCurve::CreateFromStore(context, store, curve), IW_SUCCESS);
    EXPECT_EQ(curve->GetDimension(), 2);
    EXPECT_EQ(curve->EvaluatePoint(1.0), IwVector3d(0.5, 0.5, 0.0));
    std::vector<IwVector3d> points;
    curve->Tessellate({0.5, 1.5}, points);
    ASSERT_EQ(points.size(), 2u) << "a straight segment needs no subdivision";
    EXPECT_EQ(points[0], IwVector3d(0.375, 0.5, 0));
    delete curve;
}
