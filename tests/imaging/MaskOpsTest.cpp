#include "ImagingTestSupport.h"

#include "imaging/GreyScale.h"

#include <gtest/gtest.h>

#include <climits>

namespace imaging {
namespace {

using test::MakeMask;
using test::SetPixel;

std::vector<uint8_t> Row0(const CDib& dib, int n) {
    return std::vector<uint8_t>(dib.Bits(), dib.Bits() + n);
}

TEST(MaskOps, CombineOnlyEqualSizesAndCoverRowPadding) {
    CDib a, b, tall;
    MakeMask(a, 3, 2, 0xF0);
    MakeMask(b, 3, 2, 0x3C);
    MakeMask(tall, 3, 3, 0x00);
    a.AndWith(&tall);
    EXPECT_EQ(a.GetPixel(0, 0), 0xF0) << "another height leaves the bits unchanged";
    a.OrWith(&tall);
    a.MergeFrom(&tall, 9);
    EXPECT_EQ(a.GetPixel(2, 1), 0xF0);
    a.Bits()[3] = 0xFF; // padding byte
    b.Bits()[3] = 0x0F;
    a.AndWith(&b);
    EXPECT_EQ(a.GetPixel(1, 1), 0x30);
    EXPECT_EQ(a.Bits()[3], 0x0F) << "padding is combined too";
    a.OrWith(&b);
    EXPECT_EQ(a.GetPixel(1, 0), 0x3C);
}

TEST(MaskOps, MergeReplaceAndFill) {
    CDib zone, seedFill;
    MakeMask(zone, 3, 1, 0);
    MakeMask(seedFill, 3, 1, 0);
    SetPixel(zone, 2, 0, 5);
    SetPixel(seedFill, 1, 0, 9);
    SetPixel(seedFill, 2, 0, 9);
    zone.MergeFrom(&seedFill, 7);
    EXPECT_EQ(Row0(zone, 3), (std::vector<uint8_t>{0, 7, 5}));

    CDib mask;
    MakeMask(mask, 3, 1, 255);
    SetPixel(mask, 1, 0, 254);
    mask.ReplaceValue(255, 127);
    EXPECT_EQ(Row0(mask, 3), (std::vector<uint8_t>{127, 254, 127}));
    mask.Fill(4);
    EXPECT_EQ(Row0(mask, 4), (std::vector<uint8_t>{4, 4, 4, 4}));
}

// Every pair of byte values, in bitmaps wide enough that the operations work on whole words: each
// byte gives what the byte-by-byte rule gives, whatever its neighbours hold.
TEST(MaskOps, EveryBytePairAsTheByteRuleSays) {
    CDib a, b;
    MakeMask(a, 256, 257, 0);
    MakeMask(b, 256, 257, 0);
    const size_t n = a.ImageSize();
    for (size_t i = 0; i < n; ++i) {
        a.Bits()[i] = static_cast<uint8_t>(i / 256);
        b.Bits()[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    const std::vector<uint8_t> a0(a.Bits(), a.Bits() + n);
    const std::vector<uint8_t> b0(b.Bits(), b.Bits() + n);
    auto check = [&](const char* what, auto rule) {
        for (size_t i = 0; i < n; ++i)
            if (a.Bits()[i] != rule(a0[i], b0[i])) {
                ADD_FAILURE() << what << " at " << i << ": " << int(a0[i]) << ", " << int(b0[i]) << " gave "
                              << int(a.Bits()[i]);
                break;
            }
        std::copy(a0.begin(), a0.end(), a.Bits());
    };
    a.MergeFrom(&b, 9);
    check("merge", [](uint8_t x, uint8_t y) { return x == 0 && y != 0 ? uint8_t{9} : x; });
    a.AndWith(&b);
    check("and", [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x & y); });
    a.OrWith(&b);
    check("or", [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x | y); });
    for (int from : {0, 1, 127, 128, 255}) {
        a.ReplaceValue(static_cast<uint8_t>(from), 42);
        check("replace", [from](uint8_t x, uint8_t) { return x == from ? uint8_t{42} : x; });
    }
}

TEST(GreyScale, RoundsClampsAndNeverGivesZero) {
    struct Case {
        int offset;
        double gain;
        unsigned short sample;
        uint8_t grey;
    } cases[] = {
        {100, 0.5, 100, 1},
        {0, 1.0, 300, 255},
        {200, 1.0, 100, 1},
        {359, 85 / 250.0, 359, 1},
        {359, 85 / 250.0, 1109, 255},
        {0, 0.5, 5, 3},
        {0, 1.0, 254, 254},
        {10, 2.0, 4095, 255},
        // Offsets from settings or files at the ends of int: no overflow, the plain difference.
        {INT_MIN, 1.0, 100, 255},
        {INT_MIN, 1e-9, 0, 2},
        {INT_MAX, 1.0, 4095, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleSampleToGrey(c.offset, c.gain, c.sample), c.grey)
            << c.offset << " " << c.gain << " " << c.sample;
}

// Picture rows are given top row first, as flood-fill coordinates count them.
void Paint(CDib& dib, const std::vector<std::string>& rows) {
    const int h = static_cast<int>(rows.size());
    const int w = static_cast<int>(rows[0].size());
    MakeMask(dib, w, h, 0);
    for (int t = 0; t < h; ++t)
        for (int x = 0; x < w; ++x)
            SetPixel(dib, x, h - 1 - t,
                     rows[static_cast<size_t>(t)][static_cast<size_t>(x)] == '#' ? 255 : 0);
}

std::vector<std::string> Picture(const CDib& dib) {
    std::vector<std::string> rows;
    for (int t = 0; t < dib.Height(); ++t) {
        std::string row;
        for (int x = 0; x < dib.Width(); ++x) {
            const uint8_t v = dib.GetPixel(x, dib.Height() - 1 - t);
            row += v == 255 ? '#' : v == 0 ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(FloodFill, BorderFillIsFourConnectedAndStopsAtTheBorderColour) {
    CDib dib;
    // The ring's corner gap is only diagonal: a 4-connected fill stays inside.
    Paint(dib, {
                   "........",
                   ".####...",
                   ".#..#...",
                   ".#..#...",
                   ".###.#..",
                   "........",
               });
    EXPECT_EQ(dib.FloodFill(2, 2, 255, CDib::kFloodFillBorder), 1);
    EXPECT_EQ(Picture(dib), (std::vector<std::string>{
                                "........",
                                ".####...",
                                ".####...",
                                ".####...",
                                ".###.#..",
                                "........",
                            }));
    EXPECT_EQ(dib.FloodFill(1, 1, 255, CDib::kFloodFillBorder), 0) << "a start on the border fills nothing";
    EXPECT_EQ(dib.FloodFill(-1, 0, 255, CDib::kFloodFillBorder), 0);
    EXPECT_EQ(dib.FloodFill(0, 6, 255, CDib::kFloodFillBorder), 0);
}

TEST(FloodFill, BorderFillWithAnotherValueAndSurfaceFill) {
    CDib dib;
    Paint(dib, {
                   "..#..",
                   "..#..",
                   "#####",
                   "...#.",
               });
    // Fill value differing from the border: every connected non-border pixel becomes 9 exactly once.
    EXPECT_EQ(dib.FloodFill(0, 0, 255, CDib::kFloodFillBorder, 9), 1);
    EXPECT_EQ(dib.GetPixel(0, 3), 9);
    EXPECT_EQ(dib.GetPixel(1, 2), 9);
    EXPECT_EQ(dib.GetPixel(3, 3), 0) << "right part is cut off by the column";
    EXPECT_EQ(dib.GetPixel(0, 0), 0) << "bottom row lies beyond the wall";
    // Surface fill recolours the connected 255 pixels only.
    EXPECT_EQ(dib.FloodFill(2, 2, 255, CDib::kFloodFillSurface, 200), 1);
    EXPECT_EQ(dib.GetPixel(2, 3), 200);
    EXPECT_EQ(dib.GetPixel(3, 0), 200);
    EXPECT_EQ(dib.GetPixel(4, 1), 200);
    EXPECT_EQ(dib.GetPixel(4, 0), 0);
    EXPECT_EQ(dib.FloodFill(0, 0, 255, CDib::kFloodFillSurface, 200), 0);
}

TEST(FloodFill, FillsALongSerpentineCorridor) {
    CDib dib;
    MakeMask(dib, 1500, 1000, 0);
    // Every other row is a wall open at alternating ends.
    for (int t = 1; t < 1000; t += 2)
        for (int x = 0; x < 1500; ++x)
            if (x != ((t / 2) % 2 ? 0 : 1499))
                SetPixel(dib, x, 999 - t, 255);
    EXPECT_EQ(dib.FloodFill(0, 0, 255, CDib::kFloodFillBorder), 1);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1500; ++x)
            ASSERT_EQ(dib.GetPixel(x, y), 255) << x << "," << y;
}

} // namespace
} // namespace imaging
