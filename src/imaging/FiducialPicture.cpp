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

// A step that moves more than this share (1 / n) of the samples across paints whole blocks instead.
constexpr size_t kMostCrossingsShare = 32;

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
        PaintCrossings(bitmap, record, level);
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
    // A place in the window must fit in 16 bits each way; a record never processed has no stamp of its own.
    valid_ = record.thresholdOn != 0 && record.ProcessStamp() != 0 && record.workImage != nullptr &&
             record.stretchedImage != nullptr && samples > 0 && samples <= kMaxIndexedSamples &&
             window.x1 - window.x0 <= 0x10000 && window.y1 - window.y0 <= 0x10000;
    if (!valid_)
        return;
    if (processStamp_ != record.ProcessStamp() || stretched_ != record.stretchedImage.get() ||
        window_ != window || left_ != record.roiTopLeft.x || top_ != record.roiTopLeft.y)
        byValue_.clear();
    record_ = &record;
    bitmap_ = &bitmap;
    stride_ = bitmap.RowStride();
    left_ = record.roiTopLeft.x;
    top_ = record.roiTopLeft.y;
    width_ = record.workImage->width;
    height_ = record.workImage->height;
    offset_ = record.displayOffset;
    gain_ = record.displayGain;
    negate_ = record.negate;
    level_ = LevelOf(record);
    processStamp_ = record.ProcessStamp();
    stretched_ = record.stretchedImage.get();
    window_ = window;
    samples_ = static_cast<size_t>(samples);
    stamp_ = bitmap.Stamp();
    cut_ = kNoCut;
}

void FiducialPicture::IndexStretchedSamples(const Image16& stretched) {
    byValue_.clear();
    byValue_.reserve(samples_);
    const auto across = static_cast<size_t>(window_.x1 - window_.x0 + 7) / 8;
    const auto down = static_cast<size_t>(window_.y1 - window_.y0 + 7) / 8;
    blockLeast_.assign(across * down, UINT16_MAX);
    blockGreatest_.assign(across * down, 0);
    blocks_.assign(across * down, 0);
    for (int y = window_.y0; y < window_.y1; ++y) {
        const int j = y - top_ - 1;
        const size_t blockRow = static_cast<size_t>(y - window_.y0) / 8 * across;
        for (int x = window_.x0; x < window_.x1; ++x) {
            const uint64_t place =
                static_cast<uint64_t>(y - window_.y0) << 16 | static_cast<uint64_t>(x - window_.x0);
            const uint16_t value = stretched.At(x - left_ - 1, j);
            byValue_.push_back(uint64_t{value} << 32 | place);
            const size_t block = blockRow + static_cast<size_t>(x - window_.x0) / 8;
            blockLeast_[block] = std::min(blockLeast_[block], value);
            blockGreatest_[block] = std::max(blockGreatest_[block], value);
        }
    }
    std::sort(byValue_.begin(), byValue_.end());
}

void FiducialPicture::PaintBlocksBetween(CDib& bitmap, const CFeducialInfo& record, int low, int high) {
    // A block all of whose values lie at or below low, or all above high, holds no sample that crossed.
    const uint16_t* least = blockLeast_.data();
    const uint16_t* greatest = blockGreatest_.data();
    uint8_t* blocks = blocks_.data();
    const size_t count = blocks_.size();
    const auto below = static_cast<uint16_t>(low);
    const auto above = static_cast<uint16_t>(high);
    // Eight blocks at a time; the values biased by 0x8000 compare as signed 16-bit numbers.
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i belowBiased = _mm_set1_epi16(static_cast<int16_t>(below ^ 0x8000u));
    const __m128i aboveBiased = _mm_set1_epi16(static_cast<int16_t>(above ^ 0x8000u));
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i g =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(greatest + k)), bias);
        const __m128i l = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(least + k)), bias);
        const __m128i crossed =
            _mm_andnot_si128(_mm_cmpgt_epi16(l, aboveBiased), _mm_cmpgt_epi16(g, belowBiased));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(blocks + k), _mm_packs_epi16(crossed, crossed));
    }
    for (; k < count; ++k)
        blocks[k] = static_cast<uint8_t>(greatest[k] > below && least[k] <= above);
    bitmap.PaintImage16BlocksToRoi(record.workImage.get(), left_, top_, offset_, gain_, blocks_.data());
}

void FiducialPicture::PaintCrossings(CDib& bitmap, const CFeducialInfo& record, int level) {
    if (byValue_.empty()) {
        IndexStretchedSamples(*record.stretchedImage);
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
    // levels' cuts. Beyond a few of them, painting the blocks of the picture that hold them (eight samples
    // at a time) is quicker.
    const size_t cut = cutAt(level);
    const size_t first = std::min(cut, cut_);
    const size_t last = std::max(cut, cut_);
    if (last - first > byValue_.size() / kMostCrossingsShare) {
        PaintBlocksBetween(bitmap, record, std::min(level, level_), std::max(level, level_));
        stamp_ = bitmap.Stamp();
        cut_ = cut;
        return;
    }
    const Image16& work = *record.workImage;
    // A thresholded work image holds 0 and 65535 only; any other sample is scaled on its own.
    const uint8_t low = ScaleSampleToGrey(offset_, gain_, 0);
    const uint8_t high = ScaleSampleToGrey(offset_, gain_, 65535);
    uint8_t* bits = bitmap.Bits();
    for (size_t k = first; k < last; ++k) {
        const auto wy = static_cast<size_t>((byValue_[k] >> 16) & 0xFFFFu);
        const auto wx = static_cast<size_t>(byValue_[k] & 0xFFFFu);
        const int x = window_.x0 + static_cast<int>(wx);
        const int y = window_.y0 + static_cast<int>(wy);
        const uint16_t sample = work.At(x - left_ - 1, y - top_ - 1);
        const uint8_t grey = sample == 0       ? low
                             : sample == 65535 ? high
                                               : ScaleSampleToGrey(offset_, gain_, sample);
        bits[static_cast<size_t>(y) * static_cast<size_t>(stride_) + static_cast<size_t>(x)] = grey;
    }
    stamp_ = bitmap.Stamp();
    cut_ = cut;
}

} // namespace imaging
