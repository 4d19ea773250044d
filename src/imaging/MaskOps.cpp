// Whole-bitmap value operations on 8-bit masks. They run over all ImageSize bytes, row padding included,
// eight bytes at a time (each byte on its own; no byte carries into another).

#include "imaging/Dib.h"

#include <algorithm>
#include <cstring>

namespace imaging {
namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kOnes = 0x0101010101010101ull;

// Bytes two equally sized bitmaps can be combined over.
size_t CommonBytes(const CDib& a, const CDib& b) {
    if (!a.HasPixels() || !b.HasPixels() || !a.IsSameSize(&b))
        return 0;
    return std::min({static_cast<size_t>(a.ImageSize()), static_cast<size_t>(b.ImageSize()), a.BufferSize(),
                     b.BufferSize()});
}

// 0xFF in every byte of x that is 0, 0x00 in every other byte.
uint64_t ZeroBytes(uint64_t x) {
    const uint64_t high = ~(((x & kLow7) + kLow7) | x | kLow7); // 0x80 exactly where a byte is 0
    return (high >> 7) * 0xFF;
}

uint64_t Load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

// Applies word to the first n bytes of a (with b beside it) eight at a time, byte to the rest.
template <class Word, class Byte>
void Combine(uint8_t* a, const uint8_t* b, size_t n, Word word, Byte byte) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        Store(a + i, word(Load(a + i), b ? Load(b + i) : 0));
    for (; i < n; ++i)
        a[i] = byte(a[i], b ? b[i] : 0);
}

} // namespace

void CDib::AndWith(const CDib* other) {
    const Writing writing(*this);
    const size_t n = other ? CommonBytes(*this, *other) : 0;
    if (n)
        Combine(
            bits_, other->Bits(), n, [](uint64_t a, uint64_t b) { return a & b; },
            [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & b); });
}

void CDib::OrWith(const CDib* other) {
    const Writing writing(*this);
    const size_t n = other ? CommonBytes(*this, *other) : 0;
    if (n)
        Combine(
            bits_, other->Bits(), n, [](uint64_t a, uint64_t b) { return a | b; },
            [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); });
}

void CDib::MergeFrom(const CDib* other, uint8_t value) {
    const Writing writing(*this);
    const size_t n = other ? CommonBytes(*this, *other) : 0;
    if (!n)
        return;
    const uint64_t fill = kOnes * value;
    Combine(
        bits_, other->Bits(), n,
        [fill](uint64_t a, uint64_t b) {
            const uint64_t take = ZeroBytes(a) & ~ZeroBytes(b);
            return (a & ~take) | (fill & take);
        },
        [value](uint8_t a, uint8_t b) { return a == 0 && b != 0 ? value : a; });
}

void CDib::ReplaceValue(uint8_t from, uint8_t to) {
    const Writing writing(*this);
    if (!bits_)
        return;
    const uint64_t match = kOnes * from;
    const uint64_t fill = kOnes * to;
    Combine(
        bits_, nullptr, imageSize_,
        [match, fill](uint64_t a, uint64_t) {
            const uint64_t take = ZeroBytes(a ^ match);
            return (a & ~take) | (fill & take);
        },
        [from, to](uint8_t a, uint8_t) { return a == from ? to : a; });
}

void CDib::Fill(uint8_t value) {
    const Writing writing(*this);
    if (!bits_)
        return;
    std::fill(bits_, bits_ + imageSize_, value);
}

} // namespace imaging
