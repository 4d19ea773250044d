// The arithmetic of the sensor bitmap view's mouse tools, as tables.
#include "document/BitmapViewTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using document::RoiRect;
using imaging::DibPoint;
using imaging::DibSize;

TEST(BitmapViewTools, PanAndCalibrationDragSteps) {
    EXPECT_EQ(document::PanAfterDrag({10, -4}, {100, 100}, {93, 130}), (DibPoint{3, 26}));

    struct Case {
        int dx;
        int dy;
        double zoom;
        DibPoint expected;
    };
    const Case cases[] = {
        {3, 0, 0.5, {6, 0}},    {1, 1, 2.0, {0, 0}}, {-3, 5, 1.0, {-3, 5}}, {7, -7, 3.0, {2, -2}},
        {-1, 0, 0.25, {-4, 0}}, {5, 5, 0.0, {0, 0}}, {5, 5, -1.0, {0, 0}},  {5, 5, std::nan(""), {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document::CalibrationDragStep(c.dx, c.dy, c.zoom), c.expected)
            << c.dx << "," << c.dy << " at " << c.zoom;
}

TEST(BitmapViewTools, AClickOnTheBorderIsOutsideOnePixelInIsInside) {
    const RoiRect rect{{10, 20}, {30, 40}};
    struct Case {
        DibPoint p;
        bool inside;
    };
    const Case cases[] = {{{10, 25}, false}, {{11, 25}, true}, {{29, 39}, true}, {{30, 25}, false},
                          {{15, 20}, false}, {{15, 21}, true}, {{15, 40}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(document::RoiHolds(rect, c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(BitmapViewTools, DraggedFiducialMovesInSensorPixelsAndStaysOnTheImage) {
    const RoiRect start{{10, 20}, {30, 40}}; // on a 100 x 80 image
    struct Case {
        int dx;
        int dy;
        double zoom;
        RoiRect expected;
    };
    const Case cases[] = {
        {5, 3, 1.0, {{15, 17}, {35, 37}}},       // down the screen is down the rows
        {5, 3, 2.0, {{12, 19}, {32, 39}}},       // 2.5 and 1.5 sensor pixels, truncated
        {-500, 0, 1.0, {{-1, 20}, {19, 40}}},    // stops at the left edge
        {500, -500, 1.0, {{80, 60}, {100, 80}}}, // and at the right and top edges
        {0, 500, 0.5, {{10, -1}, {30, 19}}},     // and at the bottom row
        {5, 3, 0.0, {{10, 20}, {30, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " at " << c.zoom);
        const RoiRect moved = document::DraggedRoi(start, c.dx, c.dy, c.zoom, 100, 80);
        EXPECT_EQ(moved, c.expected);
        EXPECT_EQ(moved.bottomRight.x - moved.topLeft.x, 20);
        EXPECT_EQ(moved.bottomRight.y - moved.topLeft.y, 20);
    }
}

TEST(BitmapViewTools, RegionFromTheDrawnBand) {
    struct Case {
        const char* name;
        DibPoint start;
        DibPoint end;
        bool made;
        RoiRect rect;
        DibSize size;
        RoiRect fetch;
    };
    // A 100 x 80 image; the inspection system counts rows from the top.
    const Case cases[] = {
        {"drag down-right", {10, 50}, {40, 20}, true, {{10, 20}, {40, 50}}, {29, 29}, {{10, 30}, {40, 60}}},
        {"drag up-left", {40, 20}, {10, 50}, true, {{10, 20}, {40, 50}}, {29, 29}, {{10, 30}, {40, 60}}},
        {"beyond the image",
         {-20, -5},
         {130, 95},
         true,
         {{-1, -1}, {100, 80}},
         {100, 80},
         {{-1, 0}, {100, 80}}},
        {"two apart", {5, 5}, {7, 7}, true, {{5, 5}, {7, 7}}, {1, 1}, {{5, 73}, {7, 75}}},
        {"a click", {5, 5}, {5, 5}, false, {}, {}, {}},
        {"one apart in x", {5, 5}, {6, 30}, false, {}, {}, {}},
        {"a line", {5, 5}, {60, 5}, false, {}, {}, {}},
        {"wholly outside", {120, 10}, {150, 40}, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto region = document::RegionFromBand(c.start, c.end, 100, 80);
        ASSERT_EQ(region.has_value(), c.made);
        if (!region)
            continue;
        EXPECT_EQ(region->rect, c.rect);
        EXPECT_EQ(region->size, c.size);
        EXPECT_EQ(region->fetch, c.fetch);
    }
}

TEST(BitmapViewTools, MeasureKeepsTheDrawnOrderAndClampsToTheImage) {
    struct Case {
        DibPoint start;
        DibPoint end;
        DibPoint a;
        DibPoint b;
        double pixels;
    };
    const Case cases[] = {
        {{10, 70}, {40, 30}, {10, 70}, {40, 30}, 50.0},
        {{40, 30}, {10, 70}, {40, 30}, {10, 70}, 50.0},
        {{-30, 90}, {50, 90}, {-1, 80}, {50, 80}, 51.0},
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}, 0.0},
    };
    for (const Case& c : cases) {
        const document::MeasuredLine line = document::MeasureBand(c.start, c.end, 100, 80);
        EXPECT_EQ(line.start, c.a);
        EXPECT_EQ(line.end, c.b);
        EXPECT_DOUBLE_EQ(line.pixels, c.pixels);
    }
}

} // namespace
