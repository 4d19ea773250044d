#pragma once
// The fiducial tool's gain slider: position p stands for the gain 2^(p / 100 - 8), so its range
// 1/256 .. 256 holds every gain the automatic display levels give (256 / (high - low) for levels
// 1 .. 65536 apart, 0.1 with the threshold on) at about 0.7 % a step.

#include <algorithm>
#include <cmath>

namespace bitmap_dialogs {

inline constexpr int kGainPositions = 1600;

inline double GainAtPosition(int position) {
    return std::exp2(std::clamp(position, 0, kGainPositions) / 100.0 - 8.0);
}

// The nearest position; gains beyond the range (or not a positive number) sit at its ends.
inline int PositionOfGain(double gain) {
    if (!(gain > 0.0))
        return 0;
    const double p = std::round((std::log2(gain) + 8.0) * 100.0);
    return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(kGainPositions)));
}

} // namespace bitmap_dialogs
