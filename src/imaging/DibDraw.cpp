// Drawing and stretch copies of CDib.

#include "imaging/Dib.h"

#include <algorithm>
#include <cmath>

namespace imaging {
namespace {

// Pixel value (palette index or packed colour) of a bitmap of any supported depth.
uint32_t ReadPixel(const CDib& dib, int x, int y) {
    const uint8_t* row = dib.Bits() + static_cast<size_t>(y) * static_cast<size_t>(dib.RowStride());
    switch (dib.BitCount()) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    case 8:
        return row[x];
    case 16:
        return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    case 24:
        return static_cast<uint32_t>(row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16));
    case 32:
        return static_cast<uint32_t>(row[4 * x]) | (static_cast<uint32_t>(row[4 * x + 1]) << 8) |
               (static_cast<uint32_t>(row[4 * x + 2]) << 16) | (static_cast<uint32_t>(row[4 * x + 3]) << 24);
    default:
        return 0;
    }
}

void WritePixel(CDib& dib, int x, int y, uint32_t v) {
    uint8_t* row = dib.Bits() + static_cast<size_t>(y) * static_cast<size_t>(dib.RowStride());
    switch (dib.BitCount()) {
    case 1: {
        const int shift = 7 - (x & 7);
        row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1u << shift)) | ((v & 1u) << shift));
        break;
    }
    case 4: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xFu << shift)) | ((v & 0xFu) << shift));
        break;
    }
    case 16:
    case 24:
    case 32: {
        const int bytes = dib.BitCount() / 8;
        for (int i = 0; i < bytes; ++i)
            row[bytes * x + i] = static_cast<uint8_t>(v >> (8 * i));
        break;
    }
    case 8:
        row[x] = static_cast<uint8_t>(v);
        break;
    default:
        break;
    }
}

bool Drawable(const CDib& dib) {
    return dib.HasPixels() && dib.Width() > 0 && dib.Height() > 0 &&
           static_cast<size_t>(dib.RowStride()) * static_cast<size_t>(dib.Height()) <= dib.BufferSize();
}

} // namespace

void StretchBlit(CDib& dest, const DibBlit& blit, const CDib& source, uint32_t rop) {
    if (!Drawable(dest) || !Drawable(source) || dest.BitCount() != source.BitCount())
        return;
    if (blit.destWidth <= 0 || blit.destHeight <= 0 || blit.srcWidth <= 0 || blit.srcHeight <= 0)
        return;
    const int destRows = dest.Height();
    for (int t = 0; t < blit.destHeight; ++t) {
        const int dyTop = blit.destY + t;
        if (dyTop < 0 || dyTop >= destRows)
            continue;
        const int destRow = destRows - 1 - dyTop;
        const int64_t s = static_cast<int64_t>(t) * blit.srcHeight / blit.destHeight;
        const int64_t srcRow = blit.srcY + blit.srcHeight - 1 - s;
        if (srcRow < 0 || srcRow >= source.Height())
            continue;
        for (int u = 0; u < blit.destWidth; ++u) {
            const int dx = blit.destX + u;
            if (dx < 0 || dx >= dest.Width())
                continue;
            const int64_t sx = blit.srcX + static_cast<int64_t>(u) * blit.srcWidth / blit.destWidth;
            if (sx < 0 || sx >= source.Width())
                continue;
            uint32_t v = ReadPixel(source, static_cast<int>(sx), static_cast<int>(srcRow));
            if (rop == kSrcPaint)
                v |= ReadPixel(dest, dx, destRow);
            WritePixel(dest, dx, destRow, v);
        }
    }
}

DibBlit CDib::DrawBlit(int x, int y) const {
    return DrawStretchedBlit(x, y, drawSize.cx, drawSize.cy);
}

DibBlit CDib::DrawStretchedBlit(int x, int y, int width, int height) const {
    return {x, y, width, height, 0, header_.height - drawSize.cy, drawSize.cx, drawSize.cy};
}

int CDib::Draw(DibSurface* surface, int x, int y) const {
    if (!hasHeader_)
        return 0;
    if (surface)
        surface->StretchBits(*this, DrawBlit(x, y), kSrcCopy);
    return 1;
}

int CDib::DrawStretched(DibSurface* surface, int x, int y, int width, int height) const {
    if (!hasHeader_)
        return 0;
    if (surface)
        surface->StretchBits(*this, DrawStretchedBlit(x, y, width, height), kSrcCopy);
    return 1;
}

DibBlit CDib::RegionBlit(const CDib& source, int left, int top, int right, int bottom) const {
    const double sw = source.Header().width;
    const double sh = source.Header().height;
    const int sdh = source.drawSize.cy;
    const double dw = drawSize.cx;
    const double dh = drawSize.cy;
    const int x1 = left;
    const int y1 = sdh - 1 - bottom;
    const int x2 = right;
    const int y2 = sdh - 1 - top;
    const int w = x2 - x1 - 1;
    const int h = y2 - y1 - 1;
    DibBlit b;
    b.destX = static_cast<int>((x1 + 1) * dw / sw + 0.5);
    b.destY = static_cast<int>((y1 + 1) * dh / sh + 0.5);
    b.destWidth = static_cast<int>(w * dw / sw + 0.5);
    b.destHeight = static_cast<int>(h * dh / sh + 0.5);
    b.srcX = x1 + 1;
    b.srcY = source.Header().height - (y2 - 1);
    b.srcWidth = w;
    b.srcHeight = h;
    return b;
}

void CDib::DrawRegion(const CDib* source, int left, int top, int right, int bottom) {
    const Writing writing(*this);
    if (!source || !source->HasHeader() || !bits_ || source->Header().width <= 0 ||
        source->Header().height <= 0)
        return;
    StretchBlit(*this, RegionBlit(*source, left, top, right, bottom), *source, kSrcCopy);
}

void CDib::StretchFrom(const CDib* source, double scale, uint32_t rop) {
    const Writing writing(*this);
    if (!source || !source->HasHeader()) {
        Empty();
        return;
    }
    int w = static_cast<int>(source->Header().width * scale);
    int h = static_cast<int>(source->Header().height * scale);
    if (rop == kTextureStretch) {
        w = h = kTextureSize;
        textureScaleX = textureScaleY = 1.0f;
        rop = kSrcCopy;
    }
    if (w <= 0 || h <= 0) {
        // A scale at or below zero leaves nothing to show.
        Empty();
        return;
    }
    if (rop == kSrcCopy) {
        const bool sameSize = hasHeader_ && header_.width == w && header_.height == h;
        if (!sameSize) {
            Create(w, h, source->Header().bitCount);
            CreateSection();
            MakePalette();
        } else if (!FastZoomMode()) {
            sameSizeHit = 1;
        }
    }
    drawSize = {w, h};
    StretchBlit(*this, {0, 0, w, h, 0, 0, source->Header().width, source->Header().height}, *source, rop);
}

} // namespace imaging
