#pragma once
// A bitmap's pixels as a QImage over its own rows, without a copy. The rows stay in the bitmap's
// order (row 0 is the bottom row), so the image is upside down until drawn with a flip.

#include <QImage>

namespace imaging {
class CDib;
}

namespace ui::bitmap::view {

// 8-bit bitmaps with a grey colour table give Grayscale8, other 8-bit ones Indexed8 with their colours,
// 24-bit ones BGR888, 32-bit ones RGB32, 1-bit ones Mono with their colours; a 4-bit bitmap is
// widened into an Indexed8 copy. Null without pixels. The image is valid while the bitmap's pixels are.
QImage DibRows(const imaging::CDib& dib);

} // namespace ui::bitmap::view
