#pragma once
// Polylines drawn into 8-bit bitmaps with a solid pen of a whole-pixel width, round caps and round
// joins, without antialiasing.
//
// Points are in drawing coordinates: x from the left column, y from the top row. A pixel takes the
// value when its grid point lies strictly closer than width / 2 to a segment; for an even width the
// pen is carried half a pixel right and down, so that a horizontal or vertical stroke is exactly
// width pixels across for every width. A width below 1 draws 1 pixel wide. A polyline of one point
// draws nothing; pixels outside the bitmap are skipped.

#include "imaging/DibTypes.h"

#include <cstddef>
#include <cstdint>

namespace imaging {

class CDib;

void DrawPolyline(CDib& target, const DibPoint* points, std::size_t count, int width, uint8_t value);

} // namespace imaging
