#include "imaging/PolylineRaster.h"
#include "imaging/Dib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using imaging::CDib;
using imaging::DibPoint;

namespace {

std::unique_ptr<CDib> Blank(int w, int h) {
    auto dib = std::make_unique<CDib>(w, h, 8);
    dib->CreateSection();
    dib->Fill(0);
    return dib;
}

// Value at (x, y) with y from the top row.
int At(const CDib& dib, int x, int y) {
    return dib.GetPixel(x, dib.Height() - 1 - y);
}

int CountSet(const CDib& dib) {
    int n = 0;
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x)
            n += At(dib, x, y) != 0;
    return n;
}

} // namespace

// A stroke across a line is exactly the pen's width, for odd and even widths, and a width below 1
// draws 1 pixel.
TEST(PolylineRaster, StrokesAreThePensWidthAcross) {
    for (int width : {-3, 0, 1, 2, 3, 4, 45, 60, 100}) {
        auto dib = Blank(300, 300);
        const DibPoint vertical[] = {{150, 20}, {150, 280}};
        imaging::DrawPolyline(*dib, vertical, 2, width, 255);
        int across = 0;
        for (int x = 0; x < 300; ++x)
            across += At(*dib, x, 150) == 255;
        EXPECT_EQ(across, std::max(width, 1)) << "vertical, width " << width;

        dib->Fill(0);
        const DibPoint horizontal[] = {{20, 150}, {280, 150}};
        imaging::DrawPolyline(*dib, horizontal, 2, width, 255);
        across = 0;
        for (int y = 0; y < 300; ++y)
            across += At(*dib, 150, y) == 255;
        EXPECT_EQ(across, std::max(width, 1)) << "horizontal, width " << width;
    }
}

TEST(PolylineRaster, RoundCapsAndJoins) {
    auto dib = Blank(200, 200);
    const DibPoint line[] = {{50, 100}, {150, 100}};
    imaging::DrawPolyline(*dib, line, 2, 21, 7); // radius 10.5 around the segment
    EXPECT_EQ(At(*dib, 40, 100), 7);             // 10 beyond the end
    EXPECT_EQ(At(*dib, 39, 100), 0);             // 11 beyond
    EXPECT_EQ(At(*dib, 43, 93), 7);              // 7,7 off the end: 9.9
    EXPECT_EQ(At(*dib, 42, 92), 0);              // 8,8 off: 11.3
    EXPECT_EQ(At(*dib, 100, 90), 7);
    EXPECT_EQ(At(*dib, 100, 89), 0);

    // A corner is rounded on its outside: the pixel diagonal from the corner at 10.5 is left.
    dib->Fill(0);
    const DibPoint corner[] = {{50, 150}, {100, 150}, {100, 50}};
    imaging::DrawPolyline(*dib, corner, 3, 21, 9);
    EXPECT_EQ(At(*dib, 107, 157), 9); // 9.9 from the corner
    EXPECT_EQ(At(*dib, 108, 158), 0); // 11.3 from the corner
}

TEST(PolylineRaster, OnePointNothingAndOutsideClipped) {
    auto dib = Blank(50, 40);
    const DibPoint one[] = {{10, 10}};
    imaging::DrawPolyline(*dib, one, 1, 9, 255);
    EXPECT_EQ(CountSet(*dib), 0);

    const DibPoint across[] = {{-1000, 20}, {1000, 20}};
    imaging::DrawPolyline(*dib, across, 2, 3, 255);
    EXPECT_EQ(CountSet(*dib), 150);

    dib->Fill(0);
    const DibPoint far[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}};
    imaging::DrawPolyline(*dib, far, 3, 100, 255); // the diagonal crosses the bitmap
    EXPECT_GT(CountSet(*dib), 0);
    const DibPoint away[] = {{-500, -500}, {-400, -300}};
    dib->Fill(0);
    imaging::DrawPolyline(*dib, away, 2, 100, 255);
    EXPECT_EQ(CountSet(*dib), 0);
}

// A diagonal 1-pixel line leaves no 4-connected gap: a border fill cannot cross a 3-pixel one.
TEST(PolylineRaster, ThinWallsHoldAFill) {
    auto dib = Blank(100, 100);
    const DibPoint wall[] = {{0, 0}, {99, 37}, {99, 99}};
    imaging::DrawPolyline(*dib, wall, 3, 3, 255);
    dib->FloodFill(5, 90, 255, CDib::kFloodFillBorder, 255);
    EXPECT_EQ(At(*dib, 90, 5), 0);
}

// A wider pen drawn along the same polyline covers every pixel of a narrower one, whatever the
// direction of the segments: the masks take a line's pixels out of a fill drawn 3 pixels wide with a
// pen of the line's tolerance, and any pixel left over shows as a stray band along the line.
TEST(PolylineRaster, AWiderPenCoversANarrowerOneInEveryDirection) {
    for (int degrees = 0; degrees < 360; degrees += 5) {
        const double a = degrees * 3.141592653589793 / 180.0;
        // A slanted segment and a bend, both through the middle of the bitmap.
        const DibPoint line[] = {
            {100, 100},
            {100 + int(std::lround(80 * std::cos(a))), 100 + int(std::lround(80 * std::sin(a)))},
            {100 + int(std::lround(80 * std::cos(a))) + 30, 100 + int(std::lround(80 * std::sin(a)))}};
        for (int narrow = 1; narrow <= 5; ++narrow)
            for (int wide = narrow + 1; wide <= 8; ++wide) {
                auto dib = Blank(260, 260);
                imaging::DrawPolyline(*dib, line, 3, narrow, 255);
                const int drawn = CountSet(*dib);
                imaging::DrawPolyline(*dib, line, 3, wide, 0);
                EXPECT_EQ(CountSet(*dib), 0) << degrees << " degrees, width " << wide << " over " << narrow
                                             << " (" << drawn << " pixels)";
            }
    }
}
