#pragma once
// Whether the mask view's display shows an edge at a point, tested without touching the display.

#include "imaging/Dib.h"

namespace ui::mask::view {

// True when the rings of radius 0..7 around (x, row counted from the bottom) of the display touch
// both zero and nonzero pixels (CDib::TestDiskRings). The test marks the pixels it reads, so it runs
// on a copy of the pixels around the point; the display stays as it is shown.
bool DisplayShowsEdge(const imaging::CDib& display, int x, int row);

} // namespace ui::mask::view
