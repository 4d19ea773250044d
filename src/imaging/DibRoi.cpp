// Copies between a sensor bitmap and the fiducial images of a region.

#include "imaging/Dib.h"
#include "imaging/FiducialImage.h"
#include "imaging/GreyScale.h"

namespace imaging {
namespace {

// Calls f(i, j, pixel) for every image sample whose pixel lies inside the bitmap.
template <class F>
void ForRegion(uint8_t* bits, const DibInfoHeader& header, int stride, int width, int height, int left,
               int top, F f) {
    if (!bits)
        return;
    for (int i = 0; i < width; ++i) {
        const int64_t x = static_cast<int64_t>(left) + 1 + i;
        if (x < 0 || x >= header.width)
            continue;
        for (int j = 0; j < height; ++j) {
            const int64_t y = static_cast<int64_t>(top) + 1 + j;
            if (y < 0 || y >= header.height)
                continue;
            f(i, j, bits[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)]);
        }
    }
}

} // namespace

void CDib::CopyRoiToImage8(Image8* image, int left, int top, int, int) const {
    if (!image || header_.bitCount != 8)
        return;
    ForRegion(bits_, header_, rowStride_, image->width, image->height, left, top,
              [&](int i, int j, uint8_t& pixel) { image->At(i, j) = pixel; });
}

void CDib::PasteImage8ToRoi(const Image8* image, int left, int top, int, int) {
    if (!image || header_.bitCount != 8)
        return;
    ForRegion(bits_, header_, rowStride_, image->width, image->height, left, top,
              [&](int i, int j, uint8_t& pixel) { pixel = image->At(i, j); });
}

void CDib::PaintImage16ToRoi(const Image16* image, int left, int top, int, int, int offset, double gain) {
    if (!image || header_.bitCount != 8)
        return;
    ForRegion(
        bits_, header_, rowStride_, image->width, image->height, left, top,
        [&](int i, int j, uint8_t& pixel) { pixel = ScaleSampleToGrey(offset, gain, image->At(i, j)); });
}

} // namespace imaging
