#pragma once
// DAT sensor files: a 1024-byte header (int32 scan-line count W at byte 8, int32 samples per line H at
// byte 36) and four sensor blocks of W4 x H 16-bit words, W4 being W rounded up to a multiple of 4.
// Sensor s's block starts at byte 1024 + s x W4 x H x 2, line after line.

#include <array>
#include <cstdint>
#include <string>

namespace imaging {

inline constexpr int kDatHeaderSize = 1024;
inline constexpr int kDatSensors = 4;

// Offset and gain of one sensor's sample-to-grey mapping. gainSetting is the gain x 250.
struct DatSensorSettings {
    int offset = 0;
    int gainSetting = 250;
    double Gain() const { return gainSetting / 250.0; }
};

// The built-in defaults of the settings "Slider1Sensor%d" (offset) and "Slider5Sensor%d" (gain x 250).
DatSensorSettings DefaultDatSensorSettings(int sensor);

// A sensor's settings from the profile (section "Version 2.2"), with the built-in defaults.
DatSensorSettings DatSettingsForSensor(int sensor);

struct DatGeometry {
    int32_t lines = 0;       // W
    int32_t samples = 0;     // H
    int64_t paddedLines = 0; // W4
    uint64_t BlockBytes() const {
        return static_cast<uint64_t>(paddedLines) * static_cast<uint64_t>(samples) * 2;
    }
    uint64_t BlockOffset(int sensor) const {
        return kDatHeaderSize + BlockBytes() * static_cast<uint64_t>(sensor);
    }
};

// Percentile window over the 4096-bin histogram of count samples: low is the last bin whose count from
// below stays under 15 % of the samples, high the last bin whose count from above stays under 42.5 %
// (0 and 65535 when no bin qualifies).
void ComputeDatWindow(const std::array<int32_t, 4096>& histogram, uint64_t count, int* low, int* high);
// Lookup table of the window: entry i = i - base clamped to 0..255,
// base = trunc((low + high) / 2 - 128) + trunc((high - low) / 2).
void ComputeDatLut(int low, int high, std::array<uint8_t, 4096>* lut);

} // namespace imaging
