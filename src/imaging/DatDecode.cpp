#include "DatDecode.h"

#include "imaging/DatSample.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <emmintrin.h>

namespace imaging {
namespace {

// Lines decoded together before they are placed: the column-wise pixel writes then fill whole cache
// lines, and the decoded tile stays in the cache.
constexpr int kTileLines = 64;

// Four little-endian words: word i in bits 16 i .. 16 i + 15.
inline uint64_t LoadWords(const uint8_t* p) {
    uint64_t q;
    std::memcpy(&q, p, sizeof q);
    if constexpr (std::endian::native == std::endian::big)
        q = __builtin_bswap64(q);
    return q;
}

// Stores eight bytes, byte i from bits 8 i .. 8 i + 7.
inline void StoreBytes(uint8_t* p, uint64_t bytes) {
    if constexpr (std::endian::native == std::endian::big)
        bytes = __builtin_bswap64(bytes);
    std::memcpy(p, &bytes, sizeof bytes);
}

// Transposes 16 lines x 8 samples: in[k] points at 8 bytes of line k; out row r (r x stride bytes on)
// gets the 16 bytes in[0..15][r].
inline void Transpose16x8(const uint8_t* const in[16], uint8_t* out, size_t stride) {
    __m128i a[8];
    for (int k = 0; k < 8; ++k)
        a[k] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[2 * k])),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[2 * k + 1])));
    // b[2 q]: samples 0..3 of lines 4 q .. 4 q + 3; b[2 q + 1]: samples 4..7.
    __m128i b[8];
    for (int q = 0; q < 4; ++q) {
        b[2 * q] = _mm_unpacklo_epi16(a[2 * q], a[2 * q + 1]);
        b[2 * q + 1] = _mm_unpackhi_epi16(a[2 * q], a[2 * q + 1]);
    }
    // c[h][j]: samples 2 j, 2 j + 1 of lines 8 h .. 8 h + 7.
    __m128i c[2][4];
    for (int h = 0; h < 2; ++h) {
        const __m128i* bh = b + 4 * h;
        c[h][0] = _mm_unpacklo_epi32(bh[0], bh[2]);
        c[h][1] = _mm_unpackhi_epi32(bh[0], bh[2]);
        c[h][2] = _mm_unpacklo_epi32(bh[1], bh[3]);
        c[h][3] = _mm_unpackhi_epi32(bh[1], bh[3]);
    }
    for (int j = 0; j < 4; ++j) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * j) * stride),
                         _mm_unpacklo_epi64(c[0][j], c[1][j]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * j + 1) * stride),
                         _mm_unpackhi_epi64(c[0][j], c[1][j]));
    }
}

} // namespace

int DatLineDecoder::TileLines() {
    return kTileLines;
}

void DatRawCounts::AddTo(std::array<int32_t, 4096>& histogram) const {
    const uint16_t* decode = DatSampleTable();
    for (size_t t = 0; t < 4096; ++t)
        histogram[decode[t]] += static_cast<int32_t>(counts[t] + counts[4096 + t]);
}

DatLineDecoder::DatLineDecoder(const DatColumns& out, const uint8_t* greyByTop)
    : out_(out), greyByTop_(greyByTop),
      // The padding keeps the lines of a tile from falling into the same cache sets.
      tileStride_((static_cast<size_t>(out.samples) + 63) / 64 * 64 + 64),
      tile_(std::make_unique_for_overwrite<uint8_t[]>(kTileLines * tileStride_)) {}

void DatLineDecoder::Decode(const uint8_t* raw, int first, int lines, DatRawCounts& counts) {
    const size_t lineBytes = static_cast<size_t>(out_.samples) * 2;
    for (int t = 0; t < lines; t += kTileLines) {
        const int n = std::min(kTileLines, lines - t);
        DecodeTile(raw + static_cast<size_t>(t) * lineBytes, n, counts);
        PlaceTile(first + t, n);
    }
}

void DatLineDecoder::DecodeTile(const uint8_t* raw, int lines, DatRawCounts& counts) {
    const int h = out_.samples;
    const uint8_t* grey = greyByTop_;
    uint32_t* c0 = counts.counts.data();
    uint32_t* c1 = c0 + 4096;
    for (int line = 0; line < lines; ++line) {
        const uint8_t* in = raw + static_cast<size_t>(line) * static_cast<size_t>(h) * 2;
        uint8_t* out = tile_.get() + static_cast<size_t>(line) * tileStride_;
        int m = 0;
        for (; m + 8 <= h; m += 8) {
            const uint64_t q = LoadWords(in + 2 * m);
            const uint64_t r = LoadWords(in + 2 * m + 8);
            const unsigned t0 = (q >> 4) & 0xFFF, t1 = (q >> 20) & 0xFFF, t2 = (q >> 36) & 0xFFF,
                           t3 = static_cast<unsigned>(q >> 52);
            const unsigned t4 = (r >> 4) & 0xFFF, t5 = (r >> 20) & 0xFFF, t6 = (r >> 36) & 0xFFF,
                           t7 = static_cast<unsigned>(r >> 52);
            ++c0[t0];
            ++c1[t1];
            ++c0[t2];
            ++c1[t3];
            ++c0[t4];
            ++c1[t5];
            ++c0[t6];
            ++c1[t7];
            StoreBytes(out + m, uint64_t{grey[t0]} | uint64_t{grey[t1]} << 8 | uint64_t{grey[t2]} << 16 |
                                    uint64_t{grey[t3]} << 24 | uint64_t{grey[t4]} << 32 |
                                    uint64_t{grey[t5]} << 40 | uint64_t{grey[t6]} << 48 |
                                    uint64_t{grey[t7]} << 56);
        }
        for (; m < h; ++m) {
            const unsigned t = (in[2 * m] | (in[2 * m + 1] << 8)) >> 4;
            ++c0[t];
            out[m] = grey[t];
        }
    }
}

void DatLineDecoder::PlaceTile(int first, int lines) {
    const int h = out_.samples;
    const int w4 = out_.columns;
    const bool flip = out_.flip;
    const size_t stride = out_.stride;
    uint8_t* bits = out_.bits;
    const uint8_t* src = tile_.get();
    // Blocks of 16 lines x 8 samples are transposed in registers; what is left, byte by byte.
    const int blockLines = lines / 16 * 16;
    const int blockSamples = h / 8 * 8;
    for (int t = 0; t < blockLines; t += 16) {
        const uint8_t* lines16[16];
        for (int k = 0; k < 16; ++k) // with flip the columns run right to left: lines reversed
            lines16[k] = src + static_cast<size_t>(flip ? t + 15 - k : t + k) * tileStride_;
        uint8_t* column = bits + (flip ? w4 - 1 - (first + t + 15) : first + t);
        for (int m = 0; m < blockSamples; m += 8) {
            const uint8_t* in[16];
            for (int k = 0; k < 16; ++k)
                in[k] = lines16[k] + m;
            Transpose16x8(in, column + static_cast<size_t>(m) * stride, stride);
        }
    }
    auto place = [&](int t, int m) {
        const int line = first + t;
        bits[static_cast<size_t>(m) * stride + static_cast<size_t>(flip ? w4 - 1 - line : line)] =
            src[static_cast<size_t>(t) * tileStride_ + static_cast<size_t>(m)];
    };
    for (int t = 0; t < blockLines; ++t)
        for (int m = blockSamples; m < h; ++m)
            place(t, m);
    for (int t = blockLines; t < lines; ++t)
        for (int m = 0; m < h; ++m)
            place(t, m);
}

} // namespace imaging
