#pragma once
// Plain records of the Windows bitmap formats, with fixed-size fields.

#include <cstdint>

namespace imaging {

inline constexpr uint16_t kBmpFileType = 0x4D42; // "BM"
inline constexpr uint32_t kBmpFileHeaderSize = 14;
inline constexpr uint32_t kBmpInfoHeaderSize = 40;

// The 40-byte bitmap info header.
struct DibInfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

// One colour-table entry, in file order.
struct DibRgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
    bool operator==(const DibRgbQuad&) const = default;
};

// One logical palette entry.
struct DibPaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
    bool operator==(const DibPaletteEntry&) const = default;
};

struct DibPoint {
    int x = 0;
    int y = 0;
    bool operator==(const DibPoint&) const = default;
};

struct DibSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const DibSize&) const = default;
};

// A stretch copy as the display surface performs it. The source rectangle counts rows from the bottom
// row of the bitmap (the bitmap's own row order); the destination counts rows from the top of the
// surface. The source appears upright: its top row lands on the destination's top row.
struct DibBlit {
    int destX = 0;
    int destY = 0;
    int destWidth = 0;
    int destHeight = 0;
    int srcX = 0;
    int srcY = 0;
    int srcWidth = 0;
    int srcHeight = 0;
    bool operator==(const DibBlit&) const = default;
};

// Raster operations of the stretch copy.
inline constexpr uint32_t kSrcCopy = 0x00CC0020;
inline constexpr uint32_t kSrcPaint = 0x00EE0086;
inline constexpr uint32_t kTextureStretch = 0xAA84;
inline constexpr int kTextureSize = 1024;

} // namespace imaging
