#pragma once
// Whether the mask view's display shows an edge at a point, tested without touching the display.

#include "imaging/Dib.h"

namespace ui::mask::view {

// True when the rings of radius 0..7 around view pixel (x, row counted from the bottom) touch both
// zero and nonzero pixels (CDib::TestDiskRings), on a display composed at scale display pixels to a
// view pixel: each view pixel counts as the largest value under it. The test marks the pixels it
// reads, so it runs on a copy of the pixels around the point; the display stays as it is shown.
bool DisplayShowsEdge(const imaging::CDib& display, int x, int row, double scale = 1.0);

} // namespace ui::mask::view
