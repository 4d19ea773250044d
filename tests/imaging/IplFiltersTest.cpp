#include "ipl/IplFilters.h"

#include <gtest/gtest.h>

#include <vector>

namespace ipl {
namespace {

Image16 Row(const std::vector<uint16_t>& values, int rows = 1) {
    Image16 image(static_cast<int>(values.size()), rows);
    for (int y = 0; y < rows; ++y)
        for (size_t x = 0; x < values.size(); ++x)
            image.At(static_cast<int>(x), y) = values[x];
    return image;
}

std::vector<uint16_t> RowOf(const Image16& image, int y = 0) {
    std::vector<uint16_t> out;
    for (int x = 0; x < image.Width(); ++x)
        out.push_back(image.At(x, y));
    return out;
}

TEST(IplBlur, MeanOfTheNeighbourhoodWithReplicatedBorderRoundedHalfUp) {
    struct Case {
        std::vector<uint16_t> in, out;
    } cases[] = {
        // The right edge pixel is repeated beyond the border: x = 4 sees it three times per row.
        {{0, 0, 0, 0, 100}, {0, 0, 20, 40, 60}},
        // 15 / 25 = 0.6 rounds up, 10 / 25 = 0.4 down.
        {{0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},
        {{0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}},
        {{65535, 65535, 65535, 65535, 65535}, {65535, 65535, 65535, 65535, 65535}},
    };
    for (const Case& c : cases) {
        Image16 image = Row(c.in, 3);
        Blur5x5(image);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(RowOf(image, y), c.out) << "row " << y;
    }
}

TEST(IplMedian, RemovesSpikesAndKeepsSteps) {
    Image16 spike(5, 5);
    spike.At(2, 2) = 1000;
    Image16 out;
    Median5x5(spike, out);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(RowOf(out, y), (std::vector<uint16_t>{0, 0, 0, 0, 0}));
    Median5x5(Row({0, 0, 0, 100, 100}, 2), out);
    EXPECT_EQ(RowOf(out, 1), (std::vector<uint16_t>{0, 0, 0, 100, 100}));
    Median5x5(Row({0, 0, 100, 100, 100}, 1), out);
    EXPECT_EQ(RowOf(out, 0), (std::vector<uint16_t>{0, 0, 100, 100, 100}));
}

TEST(IplConvolve, SaturatedMaximumOverKernelsWithReplicatedBorder) {
    const Kernel3x3 kernels[] = {{1, 0, -1, 2, 0, -2, 1, 0, -1}, {-1, 0, 1, -2, 0, 2, -1, 0, 1}};
    Image16 step = Row({0, 0, 100, 100}, 3);
    step.SetBorderMode(Border::Replicate);
    ConvolveMax(step, step, kernels, 2);
    // Beyond the right edge the 100s repeat, so the last column has no gradient.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(RowOf(step, y), (std::vector<uint16_t>{0, 400, 400, 0}));
    Image16 steep = Row({0, 65535, 65535}, 3);
    ConvolveMax(steep, steep, kernels, 2);
    EXPECT_EQ(RowOf(steep, 1), (std::vector<uint16_t>{65535, 65535, 0}));
    Image16 flat = Row({7, 7, 7}, 2);
    ConvolveMax(flat, flat, kernels, 1);
    EXPECT_EQ(RowOf(flat, 0), (std::vector<uint16_t>{0, 0, 0}));
}

} // namespace
} // namespace ipl
