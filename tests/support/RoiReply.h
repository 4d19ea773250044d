// An inspection system's reply to a region request, built by hand.
#pragma once

#include <string>

namespace test_support {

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

} // namespace test_support
