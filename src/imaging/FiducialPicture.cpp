#include "imaging/FiducialPicture.h"

#include "imaging/Dib.h"
#include "imaging/FeducialInfo.h"
#include "imaging/FiducialImage.h"
#include "imaging/GreyScale.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace imaging {
namespace {

// Regions of more samples than this (256 x 256) are always painted whole: no index of their samples is
// kept, whose sorting would hold up the first step after each processing for longer than a few ms.
constexpr int64_t kMaxIndexedSamples = int64_t{1} << 16;

// A step that moves up to this many samples across writes their pixels one by one.
constexpr size_t kFewCrossings = 32;

// Writing a crossed sample's pixel (a byte here and there) takes about a sixth of the time of painting a
// tile (eight rows of sixteen pixels, a row at a time): a step paints the tiles that hold its crossings
// when they are fewer than a sixth of them.
constexpr size_t kCrossingsPerTile = 6;

// The level a record's threshold compares its samples with.
int LevelOf(const CFeducialInfo& record) {
    return static_cast<unsigned short>(record.thresholdLevel);
}

} // namespace

FiducialPicture::Window FiducialPicture::WindowOf(const CDib& bitmap, const CFeducialInfo& record) {
    Window w;
    const Image16* image = record.workImage.get();
    if (image == nullptr || bitmap.Header().bitCount != 8 || bitmap.Bits() == nullptr)
        return w;
    const int64_t width = std::max<int64_t>(bitmap.Header().width, 0);
    const int64_t height = std::max<int64_t>(bitmap.Header().height, 0);
    const int64_t x = int64_t{record.roiTopLeft.x} + 1;
    const int64_t y = int64_t{record.roiTopLeft.y} + 1;
    w.x0 = static_cast<int>(std::clamp<int64_t>(x, 0, width));
    w.x1 = static_cast<int>(std::clamp<int64_t>(x + std::max(image->width, 0), w.x0, width));
    w.y0 = static_cast<int>(std::clamp<int64_t>(y, 0, height));
    w.y1 = static_cast<int>(std::clamp<int64_t>(y + std::max(image->height, 0), w.y0, height));
    return w;
}

void FiducialPicture::Paint(CDib& bitmap, const CFeducialInfo& record) {
    const Window window = WindowOf(bitmap, record);
    if (valid_ && SamePicture(bitmap, record, window)) {
        const int level = LevelOf(record);
        if (level == level_)
            return;
        PaintCrossings(bitmap, *record.stretchedImage, level);
        level_ = level;
        return;
    }
    PaintWhole(bitmap, record, window);
}

bool FiducialPicture::SamePicture(const CDib& bitmap, const CFeducialInfo& record,
                                  const Window& window) const {
    const Image16* work = record.workImage.get();
    const Image16* stretched = record.stretchedImage.get();
    return record_ == &record && bitmap_ == &bitmap && stamp_ == bitmap.Stamp() &&
           stride_ == bitmap.RowStride() && window == window_ && left_ == record.roiTopLeft.x &&
           top_ == record.roiTopLeft.y && offset_ == record.displayOffset &&
           std::memcmp(&gain_, &record.displayGain, sizeof(gain_)) == 0 && negate_ == record.negate &&
           record.thresholdOn != 0 && processStamp_ == record.ProcessStamp() && stretched_ == stretched &&
           work != nullptr && stretched != nullptr && work->width == width_ && work->height == height_ &&
           stretched->width == width_ && stretched->height == height_;
}

void FiducialPicture::PaintWhole(CDib& bitmap, const CFeducialInfo& record, const Window& window) {
    bitmap.PaintImage16ToRoi(record.workImage.get(), record.roiTopLeft.x, record.roiTopLeft.y,
                             record.roiBottomRight.x, record.roiBottomRight.y, record.displayOffset,
                             record.displayGain);
    const int64_t samples = int64_t{window.x1 - window.x0} * (window.y1 - window.y0);
    const int stride = bitmap.RowStride();
    // A pixel's place in the bits must fit in 32 bits; a record never processed has no stamp of its own.
    valid_ = record.thresholdOn != 0 && record.ProcessStamp() != 0 && record.workImage != nullptr &&
             record.stretchedImage != nullptr && samples > 0 && samples <= kMaxIndexedSamples && stride > 0 &&
             static_cast<uint64_t>(window.y1) * static_cast<uint64_t>(stride) <= UINT32_MAX;
    if (!valid_)
        return;
    if (processStamp_ != record.ProcessStamp() || stretched_ != record.stretchedImage.get() ||
        window_ != window || left_ != record.roiTopLeft.x || top_ != record.roiTopLeft.y || stride_ != stride)
        byValue_.clear();
    record_ = &record;
    bitmap_ = &bitmap;
    stride_ = stride;
    left_ = record.roiTopLeft.x;
    top_ = record.roiTopLeft.y;
    width_ = record.workImage->width;
    height_ = record.workImage->height;
    offset_ = record.displayOffset;
    gain_ = record.displayGain;
    negate_ = record.negate;
    aboveGrey_ = ScaleSampleToGrey(offset_, gain_, negate_ != 0 ? 0 : 65535);
    otherGrey_ = ScaleSampleToGrey(offset_, gain_, negate_ != 0 ? 65535 : 0);
    level_ = LevelOf(record);
    processStamp_ = record.ProcessStamp();
    stretched_ = record.stretchedImage.get();
    window_ = window;
    samples_ = static_cast<size_t>(samples);
    stamp_ = bitmap.Stamp();
    cut_ = kNoCut;
}

void FiducialPicture::IndexStretchedSamples(const Image16& stretched) {
    const auto width = static_cast<size_t>(window_.x1 - window_.x0);
    const auto height = static_cast<size_t>(window_.y1 - window_.y0);
    // Tiles begin at the bitmap's columns that are multiples of 16, so that a row of a tile lies in one of
    // the bitmap's cache lines (when its rows begin at such a line): the first tile of a row of tiles
    // starts gridShift_ columns left of the window.
    gridShift_ = static_cast<size_t>(window_.x0) % kTileWidth;
    const size_t across = (width + gridShift_ + kTileWidth - 1) / kTileWidth;
    const size_t down = (height + kTileHeight - 1) / kTileHeight;
    const size_t tiles = across * down;
    tileLeast_.assign(tiles, INT16_MAX);
    tileGreatest_.assign(tiles, INT16_MIN);
    tilePlace_.resize(tiles);
    wholeTiles_.assign((tiles + 63) / 64, 0);
    flaggedTiles_.assign((tiles + 63) / 64, 0);
    for (size_t t = 0; t < tiles; ++t) {
        const size_t gx = t % across * kTileWidth;
        const size_t wy = t / across * kTileHeight;
        tilePlace_[t] =
            static_cast<uint32_t>((static_cast<size_t>(window_.y0) + wy) * static_cast<size_t>(stride_) +
                                  static_cast<size_t>(window_.x0) - gridShift_ + gx);
        if (gx >= gridShift_ && gx + kTileWidth <= width + gridShift_ && wy + kTileHeight <= height)
            wholeTiles_[t / 64] |= uint64_t{1} << (t % 64);
    }
    // First (value << 32) | the sample's place in the window, then, once sorted, its pixel's place in the
    // bits.
    byValue_.clear();
    byValue_.reserve(samples_);
    for (size_t wy = 0; wy < height; ++wy) {
        const int j = window_.y0 + static_cast<int>(wy) - top_ - 1;
        const size_t tileRow = wy / kTileHeight * across;
        for (size_t wx = 0; wx < width; ++wx) {
            const uint16_t value = stretched.At(window_.x0 + static_cast<int>(wx) - left_ - 1, j);
            byValue_.push_back(uint64_t{value} << 32 | (wy << 16 | wx));
            const auto biased = static_cast<int16_t>(value ^ 0x8000u);
            const size_t tile = tileRow + (wx + gridShift_) / kTileWidth;
            tileLeast_[tile] = std::min(tileLeast_[tile], biased);
            tileGreatest_[tile] = std::max(tileGreatest_[tile], biased);
        }
    }
    std::sort(byValue_.begin(), byValue_.end());
    rankShift_ = 0;
    while (((byValue_.size() - 1) >> rankShift_) > 255)
        ++rankShift_;
    ranks_.assign(tiles * kTileSamples, INT8_MIN);
    for (size_t k = 0; k < byValue_.size(); ++k) {
        const auto wy = static_cast<size_t>(byValue_[k] >> 16 & 0xFFFFu);
        const auto wx = static_cast<size_t>(byValue_[k] & 0xFFFFu);
        const size_t gx = wx + gridShift_;
        ranks_[((wy / kTileHeight * across + gx / kTileWidth) * kTileHeight + wy % kTileHeight) * kTileWidth +
               gx % kTileWidth] = static_cast<int8_t>((k >> rankShift_) ^ 0x80u);
        const size_t place = (static_cast<size_t>(window_.y0) + wy) * static_cast<size_t>(stride_) +
                             static_cast<size_t>(window_.x0) + wx;
        byValue_[k] = (byValue_[k] & ~uint64_t{0xFFFFFFFFu}) | place;
    }
}

size_t FiducialPicture::FlagTilesBetween(int low, int high) {
    // A tile all of whose values lie at or below low, or all above high, holds no sample that crossed.
    const int16_t* least = tileLeast_.data();
    const int16_t* greatest = tileGreatest_.data();
    uint64_t* flagged = flaggedTiles_.data();
    const size_t count = tileLeast_.size();
    const auto below = static_cast<int16_t>(static_cast<uint16_t>(low) ^ 0x8000u);
    const auto above = static_cast<int16_t>(static_cast<uint16_t>(high) ^ 0x8000u);
    std::fill(flaggedTiles_.begin(), flaggedTiles_.end(), 0);
    // Eight tiles at a time; every lane of counts counts its flags (at most 8192 tiles of 65536 samples).
    const __m128i belowAll = _mm_set1_epi16(below);
    const __m128i aboveAll = _mm_set1_epi16(above);
    __m128i counts = _mm_setzero_si128();
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(greatest + k));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(least + k));
        const __m128i crossed = _mm_andnot_si128(_mm_cmpgt_epi16(l, aboveAll), _mm_cmpgt_epi16(g, belowAll));
        const auto bits = static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(crossed, crossed)) & 0xFF);
        flagged[k / 64] |= bits << (k % 64);
        counts = _mm_sub_epi16(counts, crossed);
    }
    const __m128i pairs = _mm_madd_epi16(counts, _mm_set1_epi16(1));
    const __m128i halves = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
    auto tiles = static_cast<size_t>(
        _mm_cvtsi128_si32(_mm_add_epi32(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)))));
    for (; k < count; ++k)
        if (greatest[k] > below && least[k] <= above) {
            flagged[k / 64] |= uint64_t{1} << (k % 64);
            ++tiles;
        }
    return tiles;
}

namespace {

// The greys of one row of sixteen samples of ranks (see ranks_): other, with flip applied to those of a rank
// above cut.
[[gnu::always_inline]] inline __m128i RowOfGreys(const int8_t* ranks, __m128i cut, __m128i other,
                                                 __m128i flip) {
    const __m128i above = _mm_cmpgt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ranks)), cut);
    return _mm_xor_si128(other, _mm_and_si128(above, flip));
}

// Copies 1 to 16 bytes, as two moves of a fixed size that may overlap.
[[gnu::always_inline]] inline void CopyBytes(uint8_t* to, const uint8_t* from, size_t count) {
    const auto two = [&](auto word) {
        std::memcpy(&word, from, sizeof(word));
        std::memcpy(to, &word, sizeof(word));
        std::memcpy(&word, from + count - sizeof(word), sizeof(word));
        std::memcpy(to + count - sizeof(word), &word, sizeof(word));
    };
    if (count >= 8)
        two(uint64_t{});
    else if (count >= 4)
        two(uint32_t{});
    else if (count >= 2)
        two(uint16_t{});
    else if (count == 1)
        *to = *from;
}

} // namespace

void FiducialPicture::PaintTiles(uint8_t* bits, size_t cut) const {
    const auto stride = static_cast<size_t>(stride_);
    // The cut's rank; past the last sample, above every rank.
    const size_t cutRank = cut >> rankShift_;
    const __m128i cutAll = _mm_set1_epi8(static_cast<char>(std::min<size_t>(cutRank, 255) ^ 0x80u));
    const __m128i other = _mm_set1_epi8(static_cast<char>(otherGrey_));
    const __m128i flip = _mm_set1_epi8(static_cast<char>(otherGrey_ ^ aboveGrey_));
    for (size_t w = 0; w < flaggedTiles_.size(); ++w) {
        for (uint64_t left = flaggedTiles_[w]; left != 0; left &= left - 1) {
            const size_t t = w * 64 + static_cast<size_t>(__builtin_ctzll(left));
            const int8_t* ranks = ranks_.data() + t * kTileSamples;
            uint8_t* pixels = bits + tilePlace_[t];
            if ((wholeTiles_[w] >> (t % 64) & 1) != 0) {
#pragma GCC unroll 8
                for (size_t k = 0; k < kTileHeight; ++k, pixels += stride)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels),
                                     RowOfGreys(ranks + k * kTileWidth, cutAll, other, flip));
                continue;
            }
            // A tile at the window's edge: its columns [first, end) and rows [0, down) lie inside.
            const auto width = static_cast<size_t>(window_.x1 - window_.x0);
            const auto height = static_cast<size_t>(window_.y1 - window_.y0);
            const size_t across = (width + gridShift_ + kTileWidth - 1) / kTileWidth;
            const size_t gx = t % across * kTileWidth;
            const size_t first = gx == 0 ? gridShift_ : 0;
            const size_t end = std::min(kTileWidth, width + gridShift_ - gx);
            const size_t down = std::min(kTileHeight, height - t / across * kTileHeight);
            for (size_t k = 0; k < down; ++k, pixels += stride) {
                alignas(16) uint8_t row[kTileWidth];
                _mm_store_si128(reinterpret_cast<__m128i*>(row),
                                RowOfGreys(ranks + k * kTileWidth, cutAll, other, flip));
                CopyBytes(pixels + first, row + first, end - first);
            }
        }
    }
    // The samples of the cut's own rank were painted as not above: those from the cut on are.
    const size_t end = std::min(byValue_.size(), (cutRank + 1) << rankShift_);
    for (size_t k = std::max(cut, cutRank << rankShift_); k < end; ++k)
        bits[static_cast<uint32_t>(byValue_[k])] = aboveGrey_;
}

void FiducialPicture::PaintCrossings(CDib& bitmap, const Image16& stretched, int level) {
    if (byValue_.empty()) {
        IndexStretchedSamples(stretched);
        cut_ = kNoCut;
    }
    // Where the samples above a level begin.
    const auto cutAt = [this](int at) {
        return static_cast<size_t>(
            std::upper_bound(byValue_.begin(), byValue_.end(), uint64_t(uint32_t(at)) << 32 | 0xFFFFFFFFu) -
            byValue_.begin());
    };
    if (cut_ == kNoCut)
        cut_ = cutAt(level_);
    // A sample above one level and not above the other has changed sides: the samples between the two
    // levels' cuts. Beyond a few of them, painting the tiles of the picture that hold them (sixteen samples
    // at a time) may be quicker.
    const size_t cut = cutAt(level);
    const size_t first = std::min(cut, cut_);
    const size_t last = std::max(cut, cut_);
    cut_ = cut;
    if (first == last)
        return;
    if (last - first > kFewCrossings &&
        FlagTilesBetween(std::min(level, level_), std::max(level, level_)) * kCrossingsPerTile <
            last - first) {
        PaintTiles(bitmap.Bits(), cut);
        stamp_ = bitmap.Stamp();
        return;
    }
    // Every crossed sample went the same way: below the level when it rose, above it when it fell.
    const uint8_t grey = level > level_ ? otherGrey_ : aboveGrey_;
    uint8_t* bits = bitmap.Bits();
    for (const uint64_t *k = byValue_.data() + first, *end = byValue_.data() + last; k != end; ++k)
        bits[static_cast<uint32_t>(*k)] = grey;
    stamp_ = bitmap.Stamp();
}

} // namespace imaging
