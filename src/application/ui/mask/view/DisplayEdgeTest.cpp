#include "DisplayEdgeTest.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ui::mask::view {

namespace {
// The rings reach 7 pixels from the centre; TestDiskRings wants 9 pixels of margin on the low
// sides and 10 on the high sides.
constexpr int kMargin = 9;
constexpr int kPatch = 2 * kMargin + 1;
} // namespace

bool DisplayShowsEdge(const imaging::CDib& display, int x, int row, double scale) {
    if (!display.HasPixels() || display.BitCount() != 8 || scale < 1.0)
        return false;
    const int deviceWidth = std::min(display.drawSize.cx, display.Width());
    const int deviceHeight = std::min(display.drawSize.cy, display.Height());
    const int w = static_cast<int>(deviceWidth / scale);
    const int h = static_cast<int>(deviceHeight / scale);
    if (x < kMargin || x > w - kMargin - 1 || row < kMargin || row > h - kMargin - 1)
        return false;
    // The display pixels under view pixel v: from v * scale up to (v + 1) * scale, at least one.
    const auto span = [scale](int v, int limit) {
        const int first = std::min(static_cast<int>(v * scale), limit - 1);
        return std::pair{first, std::clamp(static_cast<int>((v + 1) * scale), first + 1, limit)};
    };
    imaging::CDib patch(kPatch, kPatch, 8);
    if (!patch.CreateSection())
        return false;
    for (int k = 0; k < kPatch; ++k) {
        const auto [firstRow, endRow] = span(row - kMargin + k, deviceHeight);
        std::uint8_t* out =
            patch.Bits() + static_cast<std::size_t>(k) * static_cast<std::size_t>(patch.RowStride());
        for (int j = 0; j < kPatch; ++j) {
            const auto [firstColumn, endColumn] = span(x - kMargin + j, deviceWidth);
            // A line one display pixel wide marks the view pixel it crosses.
            std::uint8_t value = 0;
            for (int r = firstRow; r < endRow; ++r)
                for (int c = firstColumn; c < endColumn; ++c)
                    value = std::max(value, display.Bits()[static_cast<std::size_t>(r) *
                                                               static_cast<std::size_t>(display.RowStride()) +
                                                           static_cast<std::size_t>(c)]);
            out[j] = value;
        }
    }
    return patch.TestDiskRings(kMargin, kMargin) != 0;
}

} // namespace ui::mask::view
