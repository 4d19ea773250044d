#include "imaging/RoiClip.h"

#include <algorithm>
#include <utility>

namespace imaging {

void ClipRoiToImage(DibPoint& a, DibPoint& b, int width, int height) {
    if (a.x > b.x)
        std::swap(a.x, b.x);
    if (a.y > b.y)
        std::swap(a.y, b.y);
    for (DibPoint* p : {&a, &b}) {
        p->y = std::clamp(p->y, -1, std::max(height, -1));
        p->x = std::clamp(p->x, -1, std::max(width, -1));
    }
}

} // namespace imaging
