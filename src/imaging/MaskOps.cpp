// Whole-bitmap value operations on 8-bit masks. They run over all ImageSize bytes, row padding included.

#include "imaging/Dib.h"

#include <algorithm>

namespace imaging {
namespace {

// Bytes two equally sized bitmaps can be combined over.
size_t CommonBytes(const CDib& a, const CDib& b) {
    if (!a.HasPixels() || !b.HasPixels() || !a.IsSameSize(&b))
        return 0;
    return std::min({static_cast<size_t>(a.ImageSize()), static_cast<size_t>(b.ImageSize()), a.BufferSize(),
                     b.BufferSize()});
}

} // namespace

void CDib::AndWith(const CDib* other) {
    const size_t n = other ? CommonBytes(*this, *other) : 0;
    const uint8_t* o = n ? other->Bits() : nullptr;
    for (size_t i = 0; i < n; ++i)
        bits_[i] &= o[i];
}

void CDib::OrWith(const CDib* other) {
    const size_t n = other ? CommonBytes(*this, *other) : 0;
    const uint8_t* o = n ? other->Bits() : nullptr;
    for (size_t i = 0; i < n; ++i)
        bits_[i] |= o[i];
}

void CDib::MergeFrom(const CDib* other, uint8_t value) {
    const size_t n = other ? CommonBytes(*this, *other) : 0;
    const uint8_t* o = n ? other->Bits() : nullptr;
    for (size_t i = 0; i < n; ++i)
        if (bits_[i] == 0 && o[i] != 0)
            bits_[i] = value;
}

void CDib::ReplaceValue(uint8_t from, uint8_t to) {
    if (!bits_)
        return;
    std::replace(bits_, bits_ + imageSize_, from, to);
}

void CDib::Fill(uint8_t value) {
    if (!bits_)
        return;
    std::fill(bits_, bits_ + imageSize_, value);
}

} // namespace imaging
