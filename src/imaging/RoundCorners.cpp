// Corner rounding of a tool mask: keeps only the part of the nonzero area that a disk of the tool's
// radius can cover completely. Values used on the way: 255 not yet covered, 127 covered by the marking
// sweep, 9..161 stamped by the stamping sweep; the final pass turns covered pixels to 255 and the rest to 0.

#include "Message.h"
#include "imaging/CircleTables.h"
#include "imaging/Dib.h"

#include <algorithm>

namespace imaging {

int CDib::RoundCorners(int a, RoundCornersCallback callback, void* userData) {
    const Writing writing(*this);
    if (a < 1)
        return 1;
    if (!bits_)
        return 0;
    const int width = std::min(drawSize.cx, header_.width);
    const int height = std::min(drawSize.cy, header_.height);
    const int s = 2 * a + 1;
    const std::vector<uint8_t> inside = DiskInside(a);
    const EdgeRing edge = BuildEdgeRing(a);
    const size_t edgeCount = edge.size();
    int cancel = 0;
    auto notify = [&](int redraw) {
        if (callback)
            callback(userData, redraw, &cancel);
        return cancel != 0;
    };
    auto pixel = [&](int x, int y) -> uint8_t& {
        return bits_[static_cast<size_t>(y) * static_cast<size_t>(rowStride_) + static_cast<size_t>(x)];
    };
    // Inside cells as offsets, row by row.
    std::vector<std::pair<int, int>> cells;
    for (int q = 0; q < s; ++q)
        for (int p = 0; p < s; ++p)
            if (inside[static_cast<size_t>(q * s + p)])
                cells.emplace_back(p, q);

    // Marking sweep: disks on a grid of spacing a that lie wholly on nonzero pixels are marked 127.
    for (int offY = 0; offY < s; offY += a) {
        for (int offX = 0; offX < s; offX += a) {
            CWaitCursor wait;
            for (int y = offY; y < height - s + 1; y += 2 * a)
                for (int x = offX; x < width - s + 1; x += 2 * a) {
                    const bool covered = std::all_of(cells.begin(), cells.end(), [&](const auto& c) {
                        return pixel(x + c.first, y + c.second) != 0;
                    });
                    if (!covered)
                        continue;
                    for (const auto& c : cells) {
                        uint8_t& v = pixel(x + c.first, y + c.second);
                        if (v == 255)
                            v = 127;
                    }
                }
        }
        if (notify(1))
            return 1;
    }

    // Stamping sweep: where the disk's edge ring lies on nonzero pixels and touches an uncovered one,
    // the disk is stamped with a running colour.
    const int step = std::max(1, static_cast<int>(a / 80.0 + 0.5));
    {
        afx::ProgressWindow progress;
        int colour = 0;
        int colourStep = 1;
        int redrawCounter = 0;
        for (int x = 0; x < width - s + 1; x += step) {
            CWaitCursor wait;
            bool half = false;
            bool stamped = false;
            progress.SetPos(static_cast<int>(static_cast<double>(x) / width / step * 100.0));
            for (int y = 0; y < height - s - 1; y += step) {
                const size_t n = half ? edgeCount / 2 : edgeCount;
                bool failed = false;
                bool uncovered = false;
                for (size_t k = 0; k < n && !failed; ++k) {
                    const uint8_t v = pixel(x + edge.dx[k], y + edge.dy[k]);
                    if (v == 0)
                        failed = true;
                    else if (v == 255)
                        uncovered = true;
                }
                if (failed) {
                    half = false;
                    continue;
                }
                if (!uncovered)
                    continue;
                const auto value = static_cast<uint8_t>(colour + 10);
                if (half && step == 1) {
                    for (size_t k = 0; k < n; ++k)
                        pixel(x + edge.dx[k], y + edge.dy[k]) = value;
                } else {
                    for (const auto& c : cells)
                        pixel(x + c.first, y + c.second) = value;
                    half = true;
                }
                stamped = true;
            }
            if (notify(0))
                return 1;
            colour += colourStep;
            if (colour > 150)
                colourStep = -1;
            else if (colour < 0)
                colourStep = 1;
            if (stamped) {
                if (redrawCounter >= 200 / step) {
                    redrawCounter = 0;
                    notify(1);
                } else {
                    ++redrawCounter;
                }
            }
        }
    }
    if (notify(1))
        return 1;

    // Binarise: covered pixels become 255, uncovered and outside pixels 0.
    CWaitCursor wait;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t& v = pixel(x, y);
            v = (v == 255 || v == 0) ? 0 : 255;
        }
    return 1;
}

} // namespace imaging
