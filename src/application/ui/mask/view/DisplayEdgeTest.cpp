#include "DisplayEdgeTest.h"

#include <algorithm>
#include <cstring>

namespace ui::mask::view {

namespace {
// The rings reach 7 pixels from the centre; TestDiskRings wants 9 pixels of margin on the low
// sides and 10 on the high sides.
constexpr int kMargin = 9;
constexpr int kPatch = 2 * kMargin + 1;
} // namespace

bool DisplayShowsEdge(const imaging::CDib& display, int x, int row) {
    if (!display.HasPixels() || display.BitCount() != 8)
        return false;
    const int w = std::min(display.drawSize.cx, display.Width());
    const int h = std::min(display.drawSize.cy, display.Height());
    if (x < kMargin || x > w - kMargin - 1 || row < kMargin || row > h - kMargin - 1)
        return false;
    imaging::CDib patch(kPatch, kPatch, 8);
    if (!patch.CreateSection())
        return false;
    for (int k = 0; k < kPatch; ++k) {
        const auto source =
            static_cast<std::size_t>(row - kMargin + k) * static_cast<std::size_t>(display.RowStride()) +
            static_cast<std::size_t>(x - kMargin);
        std::memcpy(patch.Bits() + static_cast<std::size_t>(k) * static_cast<std::size_t>(patch.RowStride()),
                    display.Bits() + source, kPatch);
    }
    return patch.TestDiskRings(kMargin, kMargin) != 0;
}

} // namespace ui::mask::view
