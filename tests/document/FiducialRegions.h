// Replies of an inspection system to region requests, with an edge where a test wants it.
#pragma once

#include <string>

namespace document_test {

// The reply to GetImageROI for a w x h region whose samples follow sample(i, j), each sent as a
// scanner word (sample bits in reverse order).
template <class F>
std::string RoiReply(int w, int h, F sample) {
    auto line = [](const char* key, int v) { return std::string(key) + ":  " + std::to_string(v) + "\r\n"; };
    std::string out = line("BitsPerLine", 2 * w) + line("BytesPerPix", 2) + line("BitsPerPix", 12) +
                      line("DimH", h) + line("DimW", w) + line("OffsetY", 1) + line("OffsetX", 1) +
                      line("Sensor", 0);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const unsigned v = sample(i, j);
            unsigned word = 0;
            for (int b = 0; b < 12; ++b)
                if (v & (1u << b))
                    word |= 1u << (15 - b);
            out.push_back(static_cast<char>(word & 0xFF));
            out.push_back(static_cast<char>(word >> 8));
        }
    return out + "OK\r\n";
}

constexpr int kSide = 30; // every fiducial here has a 30 x 30 image

// Edge at column `edge`: the pipeline's result (x) is edge - 1.
inline std::string ColumnEdge(int edge) {
    return RoiReply(kSide, kSide, [edge](int i, int) { return i >= edge ? 3000u : 200u; });
}
// Edge at image row `edge`: the vertical pipeline's result (y) is edge - 1. The inspection system
// sends the region's top row first, and the image's row 0 is its bottom row.
inline std::string RowEdge(int edge) {
    return RoiReply(kSide, kSide, [edge](int, int j) { return kSide - 1 - j >= edge ? 3000u : 200u; });
}
// No edge at all: the result is 0.
inline std::string Flat() {
    return RoiReply(kSide, kSide, [](int, int) { return 1000u; });
}

} // namespace document_test
