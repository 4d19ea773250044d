#include "document/BitmapViewTools.h"

#include "document/DefectProcessing.h"

#include "imaging/RoiClip.h"

#include <algorithm>
#include <cmath>

using imaging::DibPoint;

namespace document {
namespace {

// A move along one axis limited so that lo + move >= -1 and hi + move <= limit; the low side wins
// when the extent does not fit.
int KeepInside(int move, int lo, int hi, int limit) {
    return std::max(std::min(move, limit - hi), -1 - lo);
}

DibPoint ClampToImage(DibPoint p, int width, int height) {
    return {std::clamp(p.x, -1, std::max(width, -1)), std::clamp(p.y, -1, std::max(height, -1))};
}

} // namespace

DibPoint PanAfterDrag(DibPoint pan, DibPoint from, DibPoint to) {
    return {pan.x + to.x - from.x, pan.y + to.y - from.y};
}

DibPoint CalibrationDragStep(int dx, int dy, double zoom) {
    if (!(zoom > 0.0))
        return {};
    return {TruncToInt(dx * (1.0 / zoom)), TruncToInt(dy * (1.0 / zoom))};
}

bool RoiHolds(const RoiRect& rect, DibPoint p) {
    return rect.topLeft.x < p.x && p.x < rect.bottomRight.x && rect.topLeft.y < p.y &&
           p.y < rect.bottomRight.y;
}

RoiRect DraggedRoi(const RoiRect& start, int dx, int dy, double zoom, int width, int height) {
    const DibPoint step = CalibrationDragStep(dx, dy, zoom);
    const auto [left, right] = std::minmax(start.topLeft.x, start.bottomRight.x);
    const auto [low, high] = std::minmax(start.topLeft.y, start.bottomRight.y);
    const int moveX = KeepInside(step.x, left, right, width);
    const int moveY = KeepInside(-step.y, low, high, height);
    return {{start.topLeft.x + moveX, start.topLeft.y + moveY},
            {start.bottomRight.x + moveX, start.bottomRight.y + moveY}};
}

std::optional<DrawnRegion> RegionFromBand(DibPoint start, DibPoint end, int width, int height) {
    DrawnRegion region;
    region.rect = {start, end};
    imaging::ClipRoiToImage(region.rect.topLeft, region.rect.bottomRight, width, height);
    const DibPoint a = region.rect.topLeft;
    const DibPoint b = region.rect.bottomRight;
    region.size = {b.x - a.x - 1, b.y - a.y - 1};
    if (region.size.cx < 1 || region.size.cy < 1)
        return std::nullopt;
    region.fetch = {{a.x, height - a.y}, {b.x, height - b.y}};
    imaging::ClipRoiToImage(region.fetch.topLeft, region.fetch.bottomRight, width, height);
    return region;
}

MeasuredLine MeasureBand(DibPoint start, DibPoint end, int width, int height) {
    MeasuredLine line;
    line.start = ClampToImage(start, width, height);
    line.end = ClampToImage(end, width, height);
    const double dx = line.end.x - line.start.x;
    const double dy = line.end.y - line.start.y;
    line.pixels = std::sqrt(dx * dx + dy * dy);
    return line;
}

} // namespace document
