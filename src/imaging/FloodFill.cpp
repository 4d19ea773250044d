// Flood fill on 8-bit bitmaps: 4-connected (left, right, up, down), scanline by scanline.

#include "imaging/Dib.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace imaging {

int CDib::FloodFill(int x, int y, uint8_t colour, unsigned fillType, uint8_t fillValue) {
    const Writing writing(*this);
    if (!bits_ || header_.bitCount != 8)
        return 0;
    const int w = header_.width;
    const int h = header_.height;
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0;
    const bool border = fillType == kFloodFillBorder;
    auto row = [&](int topRow) {
        return bits_ + static_cast<size_t>(h - 1 - topRow) * static_cast<size_t>(rowStride_);
    };
    // A pixel joins the fill when it is inside the region and not filled yet. With a fill value that
    // is itself inside the region (surface fill with fillValue == colour, or a border fill whose fill
    // value is not the border), visited pixels are tracked separately so the fill ends; otherwise a
    // filled pixel is no longer inside and needs no tracking.
    const bool track = border ? fillValue != colour : fillValue == colour;
    std::vector<uint8_t> done(track ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0, 0);
    auto inside = [&](int px, int topRow) {
        if (track && done[static_cast<size_t>(topRow) * static_cast<size_t>(w) + static_cast<size_t>(px)])
            return false;
        const uint8_t v = row(topRow)[px];
        return border ? v != colour : v == colour;
    };
    if (!inside(x, y))
        return 0;
    struct Span {
        int x, y;
    };
    std::vector<Span> stack{{x, y}};
    while (!stack.empty()) {
        const Span s = stack.back();
        stack.pop_back();
        if (!inside(s.x, s.y))
            continue;
        int left = s.x;
        while (left > 0 && inside(left - 1, s.y))
            --left;
        int right = s.x;
        while (right + 1 < w && inside(right + 1, s.y))
            ++right;
        uint8_t* r = row(s.y);
        std::fill(r + left, r + right + 1, fillValue);
        if (track)
            std::fill(done.begin() +
                          static_cast<std::ptrdiff_t>(static_cast<size_t>(s.y) * static_cast<size_t>(w)) +
                          left,
                      done.begin() +
                          static_cast<std::ptrdiff_t>(static_cast<size_t>(s.y) * static_cast<size_t>(w)) +
                          right + 1,
                      uint8_t{1});
        for (int ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            bool inRun = false;
            for (int i = left; i <= right; ++i) {
                const bool in = inside(i, ny);
                if (in && !inRun)
                    stack.push_back({i, ny});
                inRun = in;
            }
        }
    }
    return 1;
}

} // namespace imaging
