#include "sml/SMLMath.h"

#include <bit>
#include <cmath>
#include <cstdint>

long double InverseSqrt(float x) {
    const std::uint32_t i = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t estimateBits = (0xBE6EB508u - i) >> 1;
    const std::uint32_t halfBits = i - 0x00800000u;
    long double y = std::bit_cast<float>(estimateBits);
    const long double h = std::bit_cast<float>(halfBits);
    for (int step = 0; step < 3; ++step) {
        y = y * (1.5L - h * y * y);
    }
    return y;
}

float SMLSqrt(float x) {
    if (x == 0.0f) {
        return 0.0f;
    }
    return static_cast<float>(x * InverseSqrt(x));
}

float SMLAbs(float x) {
    return std::fabs(x);
}

float SMLSin(float x) {
    return std::sin(x);
}

float SMLCos(float x) {
    return std::cos(x);
}
