// Searches on 8-bit masks over the circle-edge rings: the closest zero pixels and the disk-ring test.

#include "imaging/CircleTables.h"
#include "imaging/Dib.h"

#include <algorithm>
#include <cstdlib>

namespace imaging {
namespace {

constexpr int kEdgeHits = 20;
constexpr int kHitWindow = 20;
constexpr int kDiskRings = 8;

} // namespace

int CDib::FindClosestEdge(int x, int y, DibPoint* result) const {
    const CircleTables& circles = GenerateCircles();
    DibPoint none{};
    if (!result)
        result = &none;
    *result = {0, 0};
    if (!bits_)
        return 0;
    const int64_t w = header_.width;
    const int64_t h = header_.height;
    int64_t sumX = 0;
    int64_t sumY = 0;
    int hits = 0;
    bool haveFirst = false;
    int64_t fx = 0;
    int64_t fy = 0;
    for (int r = 0; r < kCircleRadii && hits < kEdgeHits; ++r) {
        const EdgeRing& ring = circles.Ring(r);
        for (size_t k = 0; k < ring.size(); ++k) {
            const int64_t px = static_cast<int64_t>(x) + ring.dx[k] - r;
            const int64_t py = static_cast<int64_t>(y) + ring.dy[k] - r;
            if (px < 0 || py < 0 || px >= w || py >= h)
                continue;
            if (bits_[static_cast<size_t>(py) * static_cast<size_t>(rowStride_) + static_cast<size_t>(px)] !=
                0)
                continue;
            if (!haveFirst) {
                haveFirst = true;
                fx = px;
                fy = py;
            }
            if (std::llabs(px - fx) < kHitWindow && std::llabs(py - fy) < kHitWindow) {
                sumX += px;
                sumY += py;
                ++hits;
            }
        }
    }
    if (hits == 0)
        return 0;
    *result = {static_cast<int>(sumX / hits), static_cast<int>(sumY / hits)};
    return 1;
}

int CDib::TestDiskRings(int x, int y) {
    const Writing writing(*this);
    const CircleTables& circles = GenerateCircles();
    if (!bits_)
        return 0;
    const int w = std::min(drawSize.cx, header_.width);
    const int h = std::min(drawSize.cy, header_.height);
    if (x < 9 || x > w - 10 || y < 9 || y > h - 10)
        return 0;
    auto at = [&](int r, size_t k) -> uint8_t& {
        const EdgeRing& ring = circles.Ring(r);
        const int px = x + ring.dx[k] - r;
        const int py = y + ring.dy[k] - r;
        return bits_[static_cast<size_t>(py) * static_cast<size_t>(rowStride_) + static_cast<size_t>(px)];
    };
    int zeros = 0;
    int set = 0;
    for (int r = 0; r < kDiskRings; ++r)
        for (size_t k = 0; k < circles.Ring(r).size(); ++k)
            (at(r, k) == 0 ? zeros : set) += 1;
    if (zeros == 0 || set == 0)
        return 0;
    for (int r = 0; r < kDiskRings; ++r)
        for (size_t k = 0; k < circles.Ring(r).size(); ++k)
            at(r, k) |= 8;
    return 1;
}

} // namespace imaging
