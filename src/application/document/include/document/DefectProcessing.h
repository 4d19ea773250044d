#pragma once
// Helpers of the two defect processing steps: the marker of a point that has no place on the body,
// the saturating pixel conversion, the orientation of a placed normal, and scaled random values.

#include "imaging/DibTypes.h"
#include "kit/IwVector3d.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

class CVarnoluxDoc;

namespace document {

// Every coordinate of a point that was not placed on the body; its normal is the zero vector.
inline constexpr double kNoSurfaceCoordinate = 99999.0;

inline IwVector3d NoSurfacePoint() {
    return {kNoSurfaceCoordinate, kNoSurfaceCoordinate, kNoSurfaceCoordinate};
}

// n elements on the C heap, as the defect block's per-defect arrays are kept, each a copy of value.
template <class T>
T* AllocateFilled(int n, const T& value) {
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
    T* array = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (array == nullptr && count > 0)
        throw std::bad_alloc();
    std::uninitialized_fill_n(array, count, value);
    return array;
}

// Width and height of a sensor's image; (0, 0) when there is none or it holds no pixels.
imaging::DibSize SensorImageSize(const CVarnoluxDoc& doc, int sensor);
// The same for the document's current sensor, the one the views show.
imaging::DibSize CurrentSensorImageSize(const CVarnoluxDoc& doc);
// The same for the image the current style's masks were made from (CVarnoluxDoc::MaskSensor), which
// the defects are classified and placed against; the current sensor's when no image fits the masks.
imaging::DibSize MaskImageSize(const CVarnoluxDoc& doc);

// Mask-bitmap pixels per pixel of an image of this size: 1, times 0.75 until a mask holds at most
// 8,000,000 pixels.
double MaskScaleForImage(imaging::DibSize image);
// The size of masks made from an image of this size (scaled and truncated).
imaging::DibSize MaskSizeForImage(imaging::DibSize image);

// v truncated toward zero, saturated to the int range; NaN gives INT_MIN, far outside any bitmap.
int TruncToInt(double v);

// Orients the normal found where a ray along direction met the body: first so that it points along
// the direction, then so that its y has the sign of the point's y (a zero y on either side leaves it).
void OrientSurfaceNormal(const IwVector3d& point, const IwVector3d& direction, IwVector3d& normal);

} // namespace document

// One draw of the C run-time generator as a 15-bit value, 0..32767, the range the random test values
// are scaled for (glibc's generator itself reaches 2^31 - 1).
int Rand15();

// rand() x rand() / 32767^2 x max, each rand() taken as a 15-bit value: 0..max, weighted toward 0.
double RandomReal(double max);
// RandomReal(max) truncated toward zero.
int RandomInt(int max);
