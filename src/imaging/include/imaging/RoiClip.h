#pragma once
// Ordering and clamping of a region's two corners to an image.

#include "imaging/DibTypes.h"

namespace imaging {

// Swaps coordinates so that a holds the smaller x and the smaller y, then clamps every coordinate of
// a and b to -1 .. width and -1 .. height (the region's pixels lie strictly between the corners).
void ClipRoiToImage(DibPoint& a, DibPoint& b, int width, int height);

} // namespace imaging
