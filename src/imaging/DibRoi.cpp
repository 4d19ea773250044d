// Copies between a sensor bitmap and the fiducial images of a region.

#include "imaging/Dib.h"
#include "imaging/FiducialImage.h"
#include "imaging/GreyScale.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace imaging {
namespace {

// The image samples [iBegin, iEnd) x [jBegin, jEnd) whose pixels lie inside the bitmap; sample (i, j)
// is pixel (left + 1 + i, top + 1 + j), at first + (i - iBegin) + (j - jBegin) x stride in the bits.
struct Region {
    int iBegin = 0;
    int iEnd = 0;
    int jBegin = 0;
    int jEnd = 0;
    size_t first = 0;
};

Region ClipRegion(const DibInfoHeader& header, int stride, int width, int height, int left, int top) {
    const int64_t x0 = static_cast<int64_t>(left) + 1;
    const int64_t y0 = static_cast<int64_t>(top) + 1;
    Region r;
    r.iBegin = static_cast<int>(std::clamp<int64_t>(-x0, 0, std::max(width, 0)));
    r.iEnd = static_cast<int>(std::clamp<int64_t>(header.width - x0, r.iBegin, std::max(width, 0)));
    r.jBegin = static_cast<int>(std::clamp<int64_t>(-y0, 0, std::max(height, 0)));
    r.jEnd = static_cast<int>(std::clamp<int64_t>(header.height - y0, r.jBegin, std::max(height, 0)));
    if (r.iBegin < r.iEnd && r.jBegin < r.jEnd)
        r.first = static_cast<size_t>(y0 + r.jBegin) * static_cast<size_t>(stride) +
                  static_cast<size_t>(x0 + r.iBegin);
    return r;
}

// Calls f(i, j, pixel) for every image sample whose pixel lies inside the bitmap.
template <class F>
void ForRegion(uint8_t* bits, const DibInfoHeader& header, int stride, int width, int height, int left,
               int top, F f) {
    if (!bits)
        return;
    const Region r = ClipRegion(header, stride, width, height, left, top);
    for (int i = r.iBegin; i < r.iEnd; ++i) {
        uint8_t* pixel = bits + r.first + static_cast<size_t>(i - r.iBegin);
        for (int j = r.jBegin; j < r.jEnd; ++j, pixel += stride)
            f(i, j, *pixel);
    }
}

// ScaleSampleToGrey(offset, gain, sample) for every 16-bit sample, kept for the last offset and gain
// asked for on this thread. The mapping only ever rises, or only ever falls, with the sample (the
// double arithmetic rounds monotonically), so a run of samples whose ends map to the same grey maps to
// it throughout: the table is filled run by run, from a few thousand evaluations at most.
class GreyTable {
public:
    static const uint8_t* For(int offset, double gain) {
        thread_local GreyTable table;
        if (!table.filled_ || table.offset_ != offset ||
            std::memcmp(&table.gain_, &gain, sizeof(gain)) != 0) {
            table.offset_ = offset;
            table.gain_ = gain;
            table.Fill(0, kSamples - 1, ScaleSampleToGrey(offset, gain, 0),
                       ScaleSampleToGrey(offset, gain, kSamples - 1));
            table.filled_ = true;
        }
        return table.grey_.data();
    }

private:
    static constexpr int kSamples = 65536;

    // Fills [low, high], whose ends map to lowGrey and highGrey.
    void Fill(int low, int high, uint8_t lowGrey, uint8_t highGrey) {
        if (lowGrey == highGrey) {
            std::memset(grey_.data() + low, lowGrey, static_cast<size_t>(high - low + 1));
            return;
        }
        if (high - low <= 1) {
            grey_[static_cast<size_t>(low)] = lowGrey;
            grey_[static_cast<size_t>(high)] = highGrey;
            return;
        }
        const int middle = low + (high - low) / 2;
        const uint8_t middleGrey = ScaleSampleToGrey(offset_, gain_, static_cast<unsigned short>(middle));
        Fill(low, middle, lowGrey, middleGrey);
        Fill(middle, high, middleGrey, highGrey);
    }

    std::array<uint8_t, kSamples> grey_{};
    int offset_ = 0;
    double gain_ = 0.0;
    bool filled_ = false;
};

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
    if (!image || header_.bitCount != 8 || !bits_)
        return;
    const Region r = ClipRegion(header_, rowStride_, image->width, image->height, left, top);
    if (r.iBegin >= r.iEnd || r.jBegin >= r.jEnd)
        return;
    const uint8_t* grey = GreyTable::For(offset, gain);
    // Row by row, so that the writes run along the bitmap's rows; the samples of a row come from each of
    // the image's columns in turn.
    thread_local std::vector<const uint16_t*> columns;
    columns.clear();
    for (int i = r.iBegin; i < r.iEnd; ++i)
        columns.push_back(image->columns[static_cast<size_t>(i)].data());
    const size_t count = columns.size();
    uint8_t* row = bits_ + r.first;
    for (int j = r.jBegin; j < r.jEnd; ++j, row += rowStride_) {
        const auto at = static_cast<size_t>(j);
        for (size_t n = 0; n < count; ++n)
            row[n] = grey[columns[n][at]];
    }
}

} // namespace imaging
