#include "imaging/Dib.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace imaging {
namespace {

bool fastZoomMode = false;

// The serial number of the last bitmap made.
std::atomic<uint64_t> lastSerial{0};

// Pixel bytes a row of width pixels of bitCount bits needs, padded to a multiple of 4 (at most 2^31 x 2^16
// bits: no overflow).
size_t StrideFor(uint32_t width, uint16_t bitCount) {
    const size_t bitsPerRow = size_t{width} * bitCount;
    return (bitsPerRow / 32 + (bitsPerRow % 32 ? 1 : 0)) * 4;
}

} // namespace

void CDib::SetFastZoomMode(bool on) {
    fastZoomMode = on;
}
bool CDib::FastZoomMode() {
    return fastZoomMode;
}

CDib::CDib() : serial_(lastSerial.fetch_add(1, std::memory_order_relaxed) + 1) {
    Empty();
}

CDib::CDib(int width, int height, int bitCount) : CDib() {
    Create(width, height, bitCount);
}

CDib::~CDib() = default;

void CDib::Empty() {
    const Writing writing(*this);
    hasHeader_ = false;
    header_ = {};
    colours_.clear();
    pixels_.reset();
    pixelBytes_ = 0;
    bits_ = nullptr;
    palette_.clear();
    hasPalette_ = false;
    colourCount_ = 0;
    imageSize_ = 0;
    rowStride_ = kEmptyStride;
    drawSize = {};
    sameSizeHit = 0;
}

void CDib::SetColourCount(int bitCount) {
    if (hasHeader_ && header_.clrUsed != 0) {
        colourCount_ = static_cast<int>(header_.clrUsed);
        return;
    }
    switch (bitCount) {
    case 1:
        colourCount_ = 2;
        break;
    case 4:
        colourCount_ = 16;
        break;
    case 8:
        colourCount_ = 256;
        break;
    case 16:
    case 24:
    case 32:
        colourCount_ = 0;
        break;
    default:
        break;
    }
}

void CDib::Create(int width, int height, int bitCount) {
    Empty();
    SetColourCount(bitCount);
    hasHeader_ = true;
    header_.size = kBmpInfoHeaderSize;
    header_.width = width;
    header_.height = height;
    header_.planes = 1;
    header_.bitCount = static_cast<uint16_t>(bitCount);
    header_.compression = 0;
    header_.sizeImage = 0;
    header_.clrUsed = static_cast<uint32_t>(colourCount_);
    header_.clrImportant = static_cast<uint32_t>(colourCount_);
    ComputeLayout();
    colours_.resize(static_cast<size_t>(colourCount_));
    for (int i = 0; i < colourCount_; ++i) {
        const auto grey =
            static_cast<uint8_t>(static_cast<int>(static_cast<double>(i) / colourCount_ * 256.0));
        colours_[static_cast<size_t>(i)] = {grey, grey, grey, 0};
    }
    drawSize = {width, height};
    histogram.fill(0);
    datLow = -1;
    datHigh = -1;
}

bool CDib::ComputeLayout() {
    if (!hasHeader_ || header_.size != kBmpInfoHeaderSize)
        return false;
    const size_t stride = StrideFor(static_cast<uint32_t>(std::max(header_.width, 0)), header_.bitCount);
    size_t rows = 0;
    if (stride > INT32_MAX ||
        __builtin_mul_overflow(stride, static_cast<size_t>(std::max(header_.height, 0)), &rows) ||
        rows > UINT32_MAX)
        return false;
    rowStride_ = static_cast<int>(stride);
    imageSize_ = header_.sizeImage != 0 ? header_.sizeImage : static_cast<uint32_t>(rows);
    return true;
}

void CDib::AllocatePixels(bool zeroed) {
    const Writing writing(*this);
    const size_t rows = static_cast<size_t>(std::max(header_.height, 0)) * static_cast<size_t>(rowStride_);
    const size_t bytes = std::max<size_t>({rows, imageSize_, 1});
    pixels_ = zeroed ? std::make_unique<uint8_t[]>(bytes) : std::make_unique_for_overwrite<uint8_t[]>(bytes);
    pixelBytes_ = bytes;
    bits_ = pixels_.get();
}

uint8_t* CDib::CreateSection() {
    const Writing writing(*this);
    if (!hasHeader_ || bits_ || rowStride_ < 0)
        return nullptr;
    AllocatePixels();
    const int cx = drawSize.cx;
    const int cy = drawSize.cy;
    const int w = std::min(cx, header_.width);
    const int h = std::min(cy, header_.height);
    if (header_.bitCount == 8 && cx + cy > 0 && w > 0 && h > 0) {
        // A pixel's value depends on i + j alone: row j is the run of the ramp's values from j on.
        std::vector<uint8_t> ramp(static_cast<size_t>(w) + static_cast<size_t>(h));
        for (size_t k = 0; k < ramp.size(); ++k)
            ramp[k] = static_cast<uint8_t>(
                static_cast<int>(static_cast<double>(static_cast<int>(k)) / (cx + cy) * 256.0));
        for (int j = 0; j < h; ++j)
            std::memcpy(bits_ + static_cast<size_t>(j) * static_cast<size_t>(rowStride_), ramp.data() + j,
                        static_cast<size_t>(w));
    }
    return bits_;
}

int CDib::MakePalette() {
    if (colourCount_ == 0)
        return 0;
    palette_.resize(static_cast<size_t>(colourCount_));
    for (int i = 0; i < colourCount_; ++i) {
        const DibRgbQuad& c = colours_[static_cast<size_t>(i)];
        palette_[static_cast<size_t>(i)] = {c.red, c.green, c.blue, 0};
    }
    hasPalette_ = true;
    return 1;
}

int CDib::MakeHalftonePalette() {
    if (colourCount_ != 0)
        return 0;
    // 6 x 6 x 6 colour cube.
    palette_.clear();
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette_.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                    static_cast<uint8_t>(b * 51), 0});
    hasPalette_ = true;
    return 1;
}

DibSize CDib::GetDimensions() const {
    return hasHeader_ ? drawSize : DibSize{};
}

int CDib::IsSameSize(const CDib* other) const {
    return other && hasHeader_ && other->hasHeader_ && header_.width == other->header_.width &&
           header_.height == other->header_.height;
}

uint8_t CDib::GetPixel(int x, int y) const {
    if (!bits_ || x < 0 || y < 0 || x >= header_.width || y >= header_.height)
        return 0;
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(rowStride_) + static_cast<size_t>(x);
    return at < pixelBytes_ ? bits_[at] : 0;
}

int CDib::SetBits(const void* source) {
    const Writing writing(*this);
    if (!bits_ || !source)
        return 0;
    std::memcpy(bits_, source, imageSize_);
    return 1;
}

} // namespace imaging
