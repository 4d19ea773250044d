#pragma once
// The fiducial tool's gain slider: position p, 0 .. 1000, stands for the gain p / 25600. A gain shows at
// its position truncated toward zero; gains beyond the range (or not a positive number) sit at its ends.

#include <algorithm>
#include <cmath>

namespace ui::bitmap::dialogs {

inline constexpr int kGainPositions = 1000;
inline constexpr double kGainPositionsPerUnit = 25600.0;

inline double GainAtPosition(int position) {
    return std::clamp(position, 0, kGainPositions) / kGainPositionsPerUnit;
}

inline int PositionOfGain(double gain) {
    if (!(gain > 0.0))
        return 0;
    const double p = std::trunc(gain * kGainPositionsPerUnit);
    return static_cast<int>(std::min(p, static_cast<double>(kGainPositions)));
}

} // namespace ui::bitmap::dialogs
