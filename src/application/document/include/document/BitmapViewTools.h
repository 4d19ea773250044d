#pragma once
// The arithmetic of the sensor bitmap view's mouse tools: pan and calibration drags, the fiducial
// drag, the region drawn in region-of-interest mode and the measured line. Sensor pixels count rows
// from the bottom; client points are the view's, y downwards.

#include "imaging/DibTypes.h"

#include <optional>

namespace document {

// A fiducial's rectangle in sensor pixels; its pixels lie strictly inside.
struct RoiRect {
    imaging::DibPoint topLeft;     // smaller x and y
    imaging::DibPoint bottomRight; // greater x and y
    bool operator==(const RoiRect&) const = default;
};

// The pan after a pan drag moved the mouse from `from` to `to`.
imaging::DibPoint PanAfterDrag(imaging::DibPoint pan, imaging::DibPoint from, imaging::DibPoint to);

// Sensor pixels the calibration offsets move for a mouse step of (dx, dy) client pixels at zoom; the
// fraction of each step is dropped. None at a zoom that is not positive.
imaging::DibPoint CalibrationDragStep(int dx, int dy, double zoom);

// True when p lies strictly inside the rectangle: a click on its border is outside.
bool RoiHolds(const RoiRect& rect, imaging::DibPoint p);

// A fiducial's rectangle after the mouse moved (dx, dy) client pixels from where the drag began:
// moved in whole sensor pixels (down on the screen is down the rows) and kept, at its size, within
// -1 .. width and -1 .. height, so that its pixels stay on the image.
RoiRect DraggedRoi(const RoiRect& start, int dx, int dy, double zoom, int width, int height);

// A region drawn from sensor pixel `start` to `end`.
struct DrawnRegion {
    RoiRect rect;          // ordered and clamped to the image
    imaging::DibSize size; // its inside: right - left - 1 by bottom - top - 1
    RoiRect fetch;         // the same region with rows counted from the top, for the inspection system
};

// The region of a drawn band; none when it holds no pixel (a click without a drag, or corners
// less than two pixels apart).
std::optional<DrawnRegion> RegionFromBand(imaging::DibPoint start, imaging::DibPoint end, int width,
                                          int height);

// A measured line: its ends clamped to -1 .. width and -1 .. height in the order drawn, and its
// length in pixels.
struct MeasuredLine {
    imaging::DibPoint start;
    imaging::DibPoint end;
    double pixels = 0.0;
};

MeasuredLine MeasureBand(imaging::DibPoint start, imaging::DibPoint end, int width, int height);

} // namespace document
