#pragma once
// Mapping of 12-bit sensor samples to 8-bit grey.

#include <cstdint>

namespace imaging {

// trunc((sample - offset) x gain + 0.5) clamped to 1..255; 0 never results.
inline uint8_t ScaleSampleToGrey(int offset, double gain, unsigned short sample) {
    // In double: an offset near INT_MIN would overflow an int difference.
    const double v = (static_cast<double>(sample) - offset) * gain + 0.5;
    if (!(v < 255.0))
        return 255;
    if (!(v >= 1.0))
        return 1;
    return static_cast<uint8_t>(static_cast<int>(v));
}

inline void ScaleSampleToGrey(int offset, double gain, unsigned short sample, uint8_t* out) {
    *out = ScaleSampleToGrey(offset, gain, sample);
}

} // namespace imaging
