// The CAD view's projection, view fitting, zoom steps and print sizes.
#include "ui/cad/CadProjection.h"
#include "ui/cad/CadViewState.h"
#include "ui/cad/PrintLayout.h"

#include "kit/IwExtent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui::cad;

namespace {

IwVector3d Apply(const double m[16], const IwVector3d& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void ExpectNear(const IwVector3d& a, const IwVector3d& b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

} // namespace

TEST(CadProjection, OnePixelSpansTwoOverZoomUnitsAndPanMovesTheWindow) {
    CadViewState state;
    state.zoom = 4.0f;
    state.panX = 10.0f;
    state.panY = -3.0f;
    const ClientRect rect = GrownClientRect(398, 198);
    const OrthoBox box = ProjectionFor(state, rect);
    EXPECT_EQ(state.screenWidth, 400.0f);
    EXPECT_EQ(state.screenHeight, 200.0f);
    EXPECT_EQ(state.screenCentreX, 199.0f);
    EXPECT_DOUBLE_EQ(box.left, -100.0 - 10.0);
    EXPECT_DOUBLE_EQ(box.right, 100.0 - 10.0);
    EXPECT_DOUBLE_EQ(box.bottom, -50.0 - 3.0);
    EXPECT_DOUBLE_EQ(box.top, 50.0 - 3.0);
    EXPECT_DOUBLE_EQ(box.nearZ, -20000.0);
    EXPECT_DOUBLE_EQ(box.farZ, 20000.0);
}

TEST(CadProjection, ModelViewTurnsAboutXThenYThenZAndMovesBackByTheDistance) {
    CadViewState state;
    state.centre[0] = 1.0;
    state.distance = 100.0f;
    double m[16];
    ModelViewMatrix(state, m);
    ExpectNear(Apply(m, {3, 2, 1}), {2, 2, -99});

    state.angles[1] = 90.0; // +x onto -z
    ModelViewMatrix(state, m);
    ExpectNear(Apply(m, {2, 0, 0}), {0, 0, -101});

    state.angles[0] = 90.0; // y onto z first, then that z onto x
    ModelViewMatrix(state, m);
    ExpectNear(Apply(m, {1, 1, 0}), {1, 0, -100});
}

TEST(CadProjection, ZoomNeverReachesZeroOrFlips) {
    CadViewState state;
    state.zoom = 0.0f;
    const OrthoBox zero = ProjectionFor(state, GrownClientRect(100, 100));
    EXPECT_TRUE(std::isfinite(zero.left));
    EXPECT_LT(zero.left, zero.right);
    state.zoom = -2.0f;
    const OrthoBox negative = ProjectionFor(state, GrownClientRect(100, 100));
    EXPECT_LT(negative.left, negative.right);
    EXPECT_LT(negative.bottom, negative.top);
    EXPECT_EQ(ClampZoom(std::nan("")), 1.0f);
}

TEST(CadZoom, WheelNotchesMultiplyByPowersOfOnePointOne) {
    EXPECT_FLOAT_EQ(ZoomByWheel(2.0f, 120), 2.2f);
    EXPECT_FLOAT_EQ(ZoomByWheel(2.2f, -120), 2.0f);
    EXPECT_FLOAT_EQ(ZoomByWheel(1.0f, 360), static_cast<float>(std::pow(1.1, 3)));
    // The old linear step made these zero or negative.
    EXPECT_GT(ZoomByWheel(1.0f, -1200), 0.0f);
    EXPECT_GT(ZoomByWheel(1.0f, -12000), 0.0f);
    EXPECT_EQ(ZoomByWheel(1.0f, -1200000), kMinZoom);
    EXPECT_EQ(ZoomByWheel(1.0f, 1200000), kMaxZoom);
}

TEST(CadViewFull, FitsTheExtentIntoTheSmallerSideOfTheView) {
    CadViewState state;
    state.panX = 5.0f;
    state.centre[2] = 7.0;
    const ClientRect rect = GrownClientRect(398, 198); // 400 x 200 grown
    IwExtent3d extent(IwVector3d(-10, 0, 0), IwVector3d(30, 20, 4));
    FitView(state, rect, &extent);
    EXPECT_EQ(state.panX, 0.0f);
    EXPECT_EQ(state.centre[0], 10.0);
    EXPECT_EQ(state.centre[1], 10.0);
    EXPECT_EQ(state.centre[2], 2.0);
    EXPECT_FLOAT_EQ(state.zoom, 200.0f / 40.0f);
}

TEST(CadViewFull, NoOrFlatExtentResetsPanAndZoomWithoutDividingByZero) {
    const ClientRect rect = GrownClientRect(100, 100);
    CadViewState none;
    none.zoom = 3.0f;
    none.panY = 4.0f;
    none.centre[0] = 9.0;
    FitView(none, rect, nullptr);
    EXPECT_EQ(none.zoom, 1.0f);
    EXPECT_EQ(none.panY, 0.0f);
    EXPECT_EQ(none.centre[0], 9.0);

    CadViewState point;
    IwExtent3d single(IwVector3d(5, 6, 7), IwVector3d(5, 6, 7));
    FitView(point, rect, &single);
    EXPECT_EQ(point.zoom, 1.0f);
    EXPECT_EQ(point.centre[1], 6.0);

    CadViewState flat; // a flat extent still has its largest span
    IwExtent3d plane(IwVector3d(0, 0, 0), IwVector3d(51, 0, 0));
    FitView(flat, rect, &plane);
    EXPECT_FLOAT_EQ(flat.zoom, 102.0f / 51.0f);
}

TEST(CadPrint, ImageKeepsTheViewsProportionsAndIsHalvedIntoTheMemoryLimit) {
    const PixelSize big = PrintImageSize(4800, 6600, 800, 600, 8192);
    EXPECT_EQ(big.width, 1200);
    EXPECT_EQ(big.height, 900);
    const PixelSize tall = PrintImageSize(1000, 1000, 100, 400, 8192);
    EXPECT_EQ(tall.width, 250);
    EXPECT_EQ(tall.height, 1000);
}

TEST(CadPrint, ViewWithoutAreaPrintsWithThePagesProportions) {
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 300}, std::pair{300, 0}, std::pair{-5, 10}}) {
        const PixelSize size = PrintImageSize(800, 1000, w, h, 8192);
        EXPECT_EQ(size.width, 800) << w << " x " << h;
        EXPECT_EQ(size.height, 1000) << w << " x " << h;
    }
    EXPECT_EQ(PrintImageSize(0, 1000, 10, 10, 8192).width, 0);
}

TEST(CadPrint, ImageIsCentredOnThePageKeepingItsProportions) {
    const PageRect wide = FitOnPage(1000, 1400, 400, 300);
    EXPECT_EQ(wide.width, 1000);
    EXPECT_EQ(wide.height, 750);
    EXPECT_EQ(wide.x, 0);
    EXPECT_EQ(wide.y, 325);
    const PageRect tall = FitOnPage(1000, 500, 300, 300);
    EXPECT_EQ(tall.width, 500);
    EXPECT_EQ(tall.height, 500);
    EXPECT_EQ(tall.x, 250);
    EXPECT_EQ(FitOnPage(1000, 500, 0, 300).width, 0);
}
