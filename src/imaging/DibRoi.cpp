// Copies between a sensor bitmap and the fiducial images of a region.

#include "imaging/Dib.h"
#include "imaging/FiducialImage.h"
#include "imaging/GreyScale.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <emmintrin.h>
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

// Eight rows of eight pixels (row k at rows + k x stride) all of one grey.
void FillBlock(uint8_t grey, uint8_t* rows, int stride) {
    const uint64_t pixels = uint64_t{grey} * 0x0101010101010101u;
    for (int k = 0; k < 8; ++k, rows += stride)
        std::memcpy(rows, &pixels, sizeof(pixels));
}

// Paints samples [j, j + 8) of the eight columns into eight rows of eight pixels (row k at rows + k x
// stride) when every one of them is 0 or 65535, as in a thresholded picture: those map to grey[0] and
// grey[65535]. False, with nothing written, for any other sample.
bool PaintBinaryBlock(const uint16_t* const columns[8], size_t j, const uint8_t* grey, uint8_t* rows,
                      int stride) {
    __m128i samples[8];
    for (int k = 0; k < 8; ++k)
        samples[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[k] + j));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(-1);
    // Most blocks of a thresholded picture lie on one side of its edges: all 0 or all 65535.
    __m128i all = ones;
    __m128i any = zero;
    for (const __m128i& v : samples) {
        all = _mm_and_si128(all, v);
        any = _mm_or_si128(any, v);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, ones)) == 0xFFFF) {
        FillBlock(grey[65535], rows, stride);
        return true;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
        FillBlock(grey[0], rows, stride);
        return true;
    }
    // Packed with signed saturation a sample becomes byte 0 only from 0 and byte 0xFF only from 65535, and
    // is then its own mask: p[m] holds columns 2 m and 2 m + 1, eight rows each.
    __m128i p[4];
    __m128i binary = ones;
    for (int m = 0; m < 4; ++m) {
        p[m] = _mm_packs_epi16(samples[2 * m], samples[2 * m + 1]);
        binary = _mm_and_si128(binary, _mm_or_si128(_mm_cmpeq_epi8(p[m], zero), _mm_cmpeq_epi8(p[m], ones)));
    }
    if (_mm_movemask_epi8(binary) != 0xFFFF)
        return false;
    // Transposed to rows: d[q] holds rows 2 q and 2 q + 1, eight columns each.
    const __m128i a0 = _mm_unpacklo_epi8(p[0], p[1]), a1 = _mm_unpackhi_epi8(p[0], p[1]);
    const __m128i a2 = _mm_unpacklo_epi8(p[2], p[3]), a3 = _mm_unpackhi_epi8(p[2], p[3]);
    const __m128i b0 = _mm_unpacklo_epi8(a0, a1), b1 = _mm_unpackhi_epi8(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi8(a2, a3), b3 = _mm_unpackhi_epi8(a2, a3);
    const __m128i d[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                          _mm_unpackhi_epi32(b1, b3)};
    const __m128i low = _mm_set1_epi8(static_cast<char>(grey[0]));
    const __m128i high = _mm_set1_epi8(static_cast<char>(grey[65535]));
    for (int q = 0; q < 4; ++q) {
        const __m128i pixels = _mm_or_si128(_mm_and_si128(d[q], high), _mm_andnot_si128(d[q], low));
        uint8_t* even = rows + static_cast<ptrdiff_t>(2 * q) * stride;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(even), pixels);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(even + stride), _mm_srli_si128(pixels, 8));
    }
    return true;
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
    if (!image || header_.bitCount != 8 || !bits_)
        return;
    const Region r = ClipRegion(header_, rowStride_, image->width, image->height, left, top);
    if (r.iBegin >= r.iEnd || r.jBegin >= r.jEnd)
        return;
    const uint8_t* grey = GreyTable::For(offset, gain);
    thread_local std::vector<const uint16_t*> columns;
    columns.clear();
    for (int i = r.iBegin; i < r.iEnd; ++i)
        columns.push_back(image->columns[static_cast<size_t>(i)].data());
    const size_t count = columns.size();
    // In bands of eight rows, so that the writes run along the bitmap's rows; the samples of a row come
    // from each of the image's columns in turn. Blocks of a thresholded picture go eight by eight.
    for (int j = r.jBegin; j < r.jEnd; j += 8) {
        uint8_t* band = bits_ + r.first + static_cast<size_t>(j - r.jBegin) * static_cast<size_t>(rowStride_);
        const int height = std::min(8, r.jEnd - j);
        size_t n = 0;
        const auto paint = [&](size_t end) {
            uint8_t* row = band;
            for (int k = 0; k < height; ++k, row += rowStride_) {
                const auto at = static_cast<size_t>(j + k);
                for (size_t m = n; m < end; ++m)
                    row[m] = grey[columns[m][at]];
            }
            n = end;
        };
        for (; height == 8 && n + 8 <= count;) {
            if (PaintBinaryBlock(columns.data() + n, static_cast<size_t>(j), grey, band + n, rowStride_))
                n += 8;
            else
                paint(n + 8);
        }
        paint(count);
    }
}

} // namespace imaging
