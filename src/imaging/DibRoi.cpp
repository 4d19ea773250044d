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

using SampleColumn = std::vector<uint16_t>;

// Eight rows of eight pixels (row k at rows + k x stride) all of one grey (eight copies in pixels).
inline void FillBlock(uint64_t pixels, uint8_t* rows, size_t stride) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k, rows += stride)
        std::memcpy(rows, &pixels, sizeof(pixels));
}

// The two greys of a thresholded picture: of sample 0 and of sample 65535.
struct BinaryGreys {
    explicit BinaryGreys(const uint8_t* grey)
        : low(_mm_set1_epi8(static_cast<char>(grey[0]))), high(_mm_set1_epi8(static_cast<char>(grey[65535]))),
          lowFill(uint64_t{grey[0]} * 0x0101010101010101u),
          highFill(uint64_t{grey[65535]} * 0x0101010101010101u) {}
    __m128i low;
    __m128i high;
    uint64_t lowFill;
    uint64_t highFill;
};

// Paints samples [j, j + 8) of the eight columns c[0..7] into eight rows of eight pixels (row k at rows +
// k x stride) when every one of them is 0 or 65535, as in a thresholded picture. False, with nothing
// written, for any other sample.
[[gnu::always_inline]] inline bool PaintBinaryBlock(const SampleColumn* c, size_t j, const BinaryGreys& g,
                                                    uint8_t* rows, size_t stride) {
    const auto load = [j](const SampleColumn& column) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(column.data() + j));
    };
    const __m128i s0 = load(c[0]), s1 = load(c[1]), s2 = load(c[2]), s3 = load(c[3]);
    const __m128i s4 = load(c[4]), s5 = load(c[5]), s6 = load(c[6]), s7 = load(c[7]);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(-1);
    // Most blocks of a thresholded picture lie on one side of its edges: all 0 or all 65535.
    const __m128i all = _mm_and_si128(_mm_and_si128(_mm_and_si128(s0, s1), _mm_and_si128(s2, s3)),
                                      _mm_and_si128(_mm_and_si128(s4, s5), _mm_and_si128(s6, s7)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, ones)) == 0xFFFF) {
        FillBlock(g.highFill, rows, stride);
        return true;
    }
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(s0, s1), _mm_or_si128(s2, s3)),
                                     _mm_or_si128(_mm_or_si128(s4, s5), _mm_or_si128(s6, s7)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
        FillBlock(g.lowFill, rows, stride);
        return true;
    }
    // Packed with signed saturation a sample becomes byte 0 only from 0 and byte 0xFF only from 65535, and
    // is then its own mask: p_m holds columns 2 m and 2 m + 1, eight rows each.
    const __m128i p0 = _mm_packs_epi16(s0, s1), p1 = _mm_packs_epi16(s2, s3);
    const __m128i p2 = _mm_packs_epi16(s4, s5), p3 = _mm_packs_epi16(s6, s7);
    const auto binary = [&](__m128i p) {
        return _mm_or_si128(_mm_cmpeq_epi8(p, zero), _mm_cmpeq_epi8(p, ones));
    };
    const __m128i isBinary =
        _mm_and_si128(_mm_and_si128(binary(p0), binary(p1)), _mm_and_si128(binary(p2), binary(p3)));
    if (_mm_movemask_epi8(isBinary) != 0xFFFF)
        return false;
    // Transposed to rows: d_q holds rows 2 q and 2 q + 1, eight columns each.
    const __m128i a0 = _mm_unpacklo_epi8(p0, p1), a1 = _mm_unpackhi_epi8(p0, p1);
    const __m128i a2 = _mm_unpacklo_epi8(p2, p3), a3 = _mm_unpackhi_epi8(p2, p3);
    const __m128i b0 = _mm_unpacklo_epi8(a0, a1), b1 = _mm_unpackhi_epi8(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi8(a2, a3), b3 = _mm_unpackhi_epi8(a2, a3);
    const auto store = [&](__m128i d, uint8_t* even) {
        const __m128i pixels = _mm_or_si128(_mm_and_si128(d, g.high), _mm_andnot_si128(d, g.low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(even), pixels);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(even + stride), _mm_srli_si128(pixels, 8));
    };
    store(_mm_unpacklo_epi32(b0, b2), rows);
    store(_mm_unpackhi_epi32(b0, b2), rows + 2 * stride);
    store(_mm_unpacklo_epi32(b1, b3), rows + 4 * stride);
    store(_mm_unpackhi_epi32(b1, b3), rows + 6 * stride);
    return true;
}

// Paints samples [j, j + height) of the columns c[0 .. width - 1] pixel by pixel (sample j at rows).
void PaintSamples(const SampleColumn* c, int width, size_t j, int height, const uint8_t* grey, uint8_t* rows,
                  size_t stride) {
    for (int k = 0; k < height; ++k, rows += stride)
        for (int m = 0; m < width; ++m)
            rows[m] = grey[c[m][j + static_cast<size_t>(k)]];
}

} // namespace

void CDib::CopyRoiToImage8(Image8* image, int left, int top, int, int) const {
    if (!image || header_.bitCount != 8)
        return;
    ForRegion(bits_, header_, rowStride_, image->width, image->height, left, top,
              [&](int i, int j, uint8_t& pixel) { image->At(i, j) = pixel; });
}

void CDib::PasteImage8ToRoi(const Image8* image, int left, int top, int, int) {
    const Writing writing(*this);
    if (!image || header_.bitCount != 8)
        return;
    ForRegion(bits_, header_, rowStride_, image->width, image->height, left, top,
              [&](int i, int j, uint8_t& pixel) { pixel = image->At(i, j); });
}

void CDib::PaintImage16ToRoi(const Image16* image, int left, int top, int, int, int offset, double gain) {
    PaintImage16(image, left, top, offset, gain, nullptr);
}

void CDib::PaintImage16BlocksToRoi(const Image16* image, int left, int top, int offset, double gain,
                                   const uint8_t* blocks) {
    PaintImage16(image, left, top, offset, gain, blocks);
}

void CDib::PaintImage16(const Image16* image, int left, int top, int offset, double gain,
                        const uint8_t* blocks) {
    const Writing writing(*this);
    if (!image || header_.bitCount != 8 || !bits_)
        return;
    const Region r = ClipRegion(header_, rowStride_, image->width, image->height, left, top);
    if (r.iBegin >= r.iEnd || r.jBegin >= r.jEnd)
        return;
    const uint8_t* grey = GreyTable::For(offset, gain);
    const BinaryGreys binary(grey);
    const size_t stride = static_cast<size_t>(rowStride_);
    const SampleColumn* columns = image->columns.data() + r.iBegin;
    const int width = r.iEnd - r.iBegin;
    const size_t blocksAcross = (static_cast<size_t>(width) + 7) / 8;
    // In bands of eight rows, so that the writes run along the bitmap's rows and each of its cache lines
    // is written whole before the next; the samples of a row come from each of the image's columns in
    // turn. Blocks of a thresholded picture go eight by eight, the rest sample by sample.
    for (int j = r.jBegin; j < r.jEnd; j += 8) {
        uint8_t* band = bits_ + r.first + static_cast<size_t>(j - r.jBegin) * stride;
        const int height = std::min(8, r.jEnd - j);
        const auto at = static_cast<size_t>(j);
        const uint8_t* wanted =
            blocks != nullptr ? blocks + static_cast<size_t>((j - r.jBegin) / 8) * blocksAcross : nullptr;
        for (int n = 0; n < width; n += 8) {
            if (wanted != nullptr && wanted[n / 8] == 0)
                continue;
            const int across = std::min(8, width - n);
            if (across < 8 || height < 8 || !PaintBinaryBlock(columns + n, at, binary, band + n, stride))
                PaintSamples(columns + n, across, at, height, grey, band + n, stride);
        }
    }
}

} // namespace imaging
