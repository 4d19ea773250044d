// Fuzz target: DAT sensor import. Bytes 0..8 choose the sensor (bits 0-1), the flip (bit 2) and the
// sensor's offset and gain setting (two little-endian int32, as the settings could hold anything);
// the rest is the DAT file. A read gives a consistent 8-bit bitmap or an empty one.

#include "afx/CMemFile.h"
#include "afx/RecordingUiServices.h"
#include "afx/UiServices.h"
#include "imaging/DatImport.h"
#include "imaging/Dib.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::shared_ptr<afx::RecordingUiServices> ui = [] {
        auto recording = std::make_shared<afx::RecordingUiServices>();
        afx::SetUi(recording);
        return recording;
    }();
    ui->Clear();
    if (size < 9)
        return 0;
    const int sensor = data[0] & 3;
    const int flip = (data[0] >> 2) & 1;
    imaging::DatSensorSettings settings;
    settings.offset = Le32(data + 1);
    settings.gainSetting = Le32(data + 5);
    CMemFile file(data + 9, size - 9);
    imaging::CDib dib;
    try {
        if (dib.ReadDatSensor(&file, sensor, 0, flip, settings) == 1) {
            if (!dib.HasPixels() || dib.BitCount() != 8 ||
                dib.BufferSize() < static_cast<size_t>(dib.RowStride()) * static_cast<size_t>(dib.Height()))
                std::abort();
            unsigned sum = 0;
            for (int y = 0; y < dib.Height(); y += std::max(1, dib.Height() / 5))
                for (int x = 0; x < dib.Width(); x += std::max(1, dib.Width() / 5))
                    sum += dib.GetPixel(x, y);
            if (sum == 0xFFFFFFFFu)
                std::abort();
        }
    } catch (const CException&) {
    }
    return 0;
}
