#include "ipl/IplImage.h"

#include <algorithm>

namespace ipl {

uint16_t Image16::AtBorder(int x, int y) const {
    // Replicate: clamp into the image.
    return At(std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1));
}

} // namespace ipl
