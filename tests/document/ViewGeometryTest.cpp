#include "document/ViewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using document::ClientRect;
using document::ViewGeometry;
using imaging::DibPoint;
using imaging::DibSize;

namespace {

const ClientRect kClient{0, 0, 801, 601}; // centre (401, 301)

} // namespace

TEST(ViewGeometry, ClientAndBitmapPixelsWithRowsFromTheBottom) {
    struct Case {
        int panX, panY;
        double zoom;
        DibPoint client, pixel, back;
    } cases[] = {
        {0, 0, 1.0, {10, 20}, {10, 180}, {10, 20}},    {30, -40, 1.0, {10, 20}, {-20, 140}, {10, 20}},
        {0, 0, 0.5, {11, 21}, {22, 158}, {11, 21}},    // 21 / 0.5 = 42; 200 - 42
        {0, 0, 0.3, {10, 10}, {33, 167}, {9, 9}},      // trunc(33.3) = 33; back: trunc(9.9)
        {0, 0, 2.0, {7, 7}, {3, 197}, {6, 6}},         // a client pixel inside a zoomed pixel
        {50, 50, 1.0, {10, 10}, {-40, 240}, {10, 10}}, // left of and above the bitmap: truncation toward zero
        {50, 50, 0.3, {45, 45}, {-16, 216}, {45, 45}},
    };
    for (const Case& c : cases) {
        ViewGeometry g(4.0);
        g.SetState(c.panX, c.panY, c.zoom);
        EXPECT_EQ(g.ClientToBitmap(c.client, 200), c.pixel)
            << c.client.x << "," << c.client.y << " @" << c.zoom;
        EXPECT_EQ(g.BitmapToClient(c.pixel, 200), c.back) << c.pixel.x << "," << c.pixel.y << " @" << c.zoom;
    }
}

TEST(ViewGeometry, SetZoomKeepsThePixelUnderTheCentreAndHoldsItsLimits) {
    const DibSize bitmap{2000, 1500};
    struct Case {
        double maximum, from, to;
        int result;
        double zoom;
        DibSize zoomedSize;
    } cases[] = {
        {1.0, 1.0, 1.4, 0, 1.0, {0, 0}},      // capped at the maximum: no change
        {1.0, 0.5, 1.4, 1, 1.0, {1000, 750}}, // capped, still a change
        {4.0, 1.0, 1.0005, 0, 1.0, {0, 0}},   // within 0.001
        {4.0, 1.0, 1.4, 1, 1.4, {2000, 1500}},
        {4.0, 0.012, 0.009, 1, 0.012, {24, 18}}, // a zoom-out below 0.01 is refused
        {4.0, 0.005, 0.008, 1, 0.008, {10, 7}},  // zooming in below 0.01 is allowed
        {4.0, 1.0, 0.0, 0, 1.0, {0, 0}},         // not a zoom
        {4.0, 1.0, std::numeric_limits<double>::quiet_NaN(), 0, 1.0, {0, 0}},
    };
    for (const Case& c : cases) {
        ViewGeometry g(c.maximum);
        g.SetState(100, 50, c.from);
        const DibPoint under = g.ClientToBitmap(ViewGeometry::ClientCentre(kClient), bitmap.cy);
        EXPECT_EQ(g.SetZoom(c.to, bitmap, kClient), c.result) << c.from << " -> " << c.to;
        EXPECT_DOUBLE_EQ(g.Zoom(), c.zoom) << c.from << " -> " << c.to;
        EXPECT_EQ(g.ZoomedSize(), c.zoomedSize) << c.from << " -> " << c.to;
        if (g.Zoom() != c.from) {
            // The bitmap pixel under the centre comes back to within one zoomed pixel of the centre.
            const DibPoint centre = g.BitmapToClient(under, bitmap.cy);
            EXPECT_LE(std::abs(centre.x - 401), static_cast<int>(g.Zoom()) + 1);
            EXPECT_LE(std::abs(centre.y - 301), static_cast<int>(g.Zoom()) + 1);
        } else {
            EXPECT_EQ(g.PanX(), 100);
            EXPECT_EQ(g.PanY(), 50);
        }
    }
}

TEST(ViewGeometry, ZoomInAndOutAboutTheCentre) {
    ViewGeometry g(4.0);
    g.SetState(0, 0, 1.0);
    const DibSize bitmap{800, 600};
    ASSERT_EQ(g.SetZoom(2.0, bitmap, kClient), 1);
    // Client centre (401, 301) is pixel (401, 299); at zoom 2 that pixel sits at pan + 802, pan + 602.
    EXPECT_EQ(g.PanX(), -401);
    EXPECT_EQ(g.PanY(), -301);
    ASSERT_EQ(g.SetZoom(1.0, bitmap, kClient), 1);
    EXPECT_EQ(g.PanX(), 0);
    EXPECT_EQ(g.PanY(), 0);
}

TEST(ViewGeometry, WheelAndKeySteps) {
    const DibSize bitmap{1000, 500};
    ViewGeometry g(8.0);
    g.SetState(0, 0, 1.0);
    g.WheelZoom(120, bitmap, kClient);
    EXPECT_DOUBLE_EQ(g.Zoom(), 1.4);
    EXPECT_FALSE(g.SmallDisplay()) << "1000 x 500 before the step: 500,000 pixels is not small";
    g.WheelZoom(-120, bitmap, kClient);
    EXPECT_DOUBLE_EQ(g.Zoom(), 1.0);
    g.WheelZoom(0, bitmap, kClient);
    EXPECT_DOUBLE_EQ(g.Zoom(), 1.0 / 1.4);
    const double before = g.Zoom();
    g.SetZoom(before * ViewGeometry::kKeyOutFactor, bitmap, kClient);
    EXPECT_DOUBLE_EQ(g.Zoom(), before * 0.7142857142857143);
    EXPECT_TRUE(g.SmallDisplay()) << "714 x 357 before the step";
}

TEST(ViewGeometry, CentreAndPanLimits) {
    ViewGeometry g;
    g.SetState(0, 0, 0.5);
    g.Centre({301, 201}, kClient);
    // Zoomed 150 x 100 (truncated); centre (401, 301): 401 - 75, 301 - 50.
    EXPECT_EQ(g.PanX(), 326);
    EXPECT_EQ(g.PanY(), 251);

    struct Case {
        int panX, panY, limitedX, limitedY;
    } cases[] = {
        {5000, 5000, 801, 601}, {-5000, -5000, -300, -200}, {-300, 601, -300, 601}, {10, -10, 10, -10}};
    for (const Case& c : cases) {
        g.SetState(c.panX, c.panY, 1.0);
        g.LimitPan({300, 200}, kClient);
        EXPECT_EQ(g.PanX(), c.limitedX);
        EXPECT_EQ(g.PanY(), c.limitedY);
    }
}

TEST(ViewGeometry, MaximumZoomBelowTheMinimumIsTakenAsOne) {
    EXPECT_EQ(ViewGeometry(0.0).MaximumZoom(), 1.0);
    EXPECT_EQ(ViewGeometry(-2.0).MaximumZoom(), 1.0);
    EXPECT_EQ(ViewGeometry(std::numeric_limits<double>::infinity()).MaximumZoom(), 1.0);
    EXPECT_EQ(ViewGeometry(2.5).MaximumZoom(), 2.5);
}
