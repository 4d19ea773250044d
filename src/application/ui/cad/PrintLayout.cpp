#include "ui/cad/PrintLayout.h"

#include <cstdint>

namespace ui::cad {

PixelSize PrintImageSize(int pageWidth, int pageHeight, int viewWidth, int viewHeight, int maxKilobytes) {
    if (pageWidth <= 0 || pageHeight <= 0)
        return {};
    if (viewWidth <= 0 || viewHeight <= 0) {
        viewWidth = pageWidth;
        viewHeight = pageHeight;
    }
    std::int64_t w;
    std::int64_t h;
    if (std::int64_t{viewWidth} * pageHeight > std::int64_t{viewHeight} * pageWidth) {
        w = pageWidth;
        h = std::int64_t{pageWidth} * viewHeight / viewWidth;
    } else {
        h = pageHeight;
        w = std::int64_t{pageHeight} * viewWidth / viewHeight;
    }
    const std::int64_t limit = std::int64_t{maxKilobytes} * 1024;
    while (w * 3 * h > limit && (w > 1 || h > 1)) {
        w /= 2;
        h /= 2;
    }
    return {static_cast<int>(w), static_cast<int>(h)};
}

PageRect FitOnPage(int pageWidth, int pageHeight, int width, int height) {
    if (width <= 0 || height <= 0 || pageWidth <= 0 || pageHeight <= 0)
        return {};
    std::int64_t pw = pageWidth;
    std::int64_t ph = pw * height / width;
    if (ph > pageHeight) {
        ph = pageHeight;
        pw = ph * width / height;
    }
    return {static_cast<int>((pageWidth - pw) / 2), static_cast<int>((pageHeight - ph) / 2),
            static_cast<int>(pw), static_cast<int>(ph)};
}

} // namespace ui::cad
