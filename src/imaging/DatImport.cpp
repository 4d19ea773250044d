// Import of one sensor block of a DAT file into an 8-bit CDib: one column per scan line, one row per
// sample (row 0 = bottom), with the sensor's offset and gain applied; the histogram, window and window
// lookup table are kept with the bitmap.

#include "imaging/DatImport.h"

#include "DatDecode.h"
#include "Message.h"
#include "imaging/ByteStream.h"
#include "imaging/DatSample.h"
#include "imaging/Dib.h"
#include "imaging/GreyScale.h"

#include "afx/CFile.h"
#include "afx/ProfileSettings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace imaging {
namespace {

constexpr std::array<DatSensorSettings, kDatSensors> kDefaults{
    {{359, 85}, {137, 250}, {443, 108}, {707, 36}}};

// Bytes read from the file per request: small enough to be decoded while they are in the cache.
constexpr size_t kReadChunk = 128u << 10;

std::string Format(const char* format, auto... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Reads exactly n bytes at offset; false when the file ends first. Read errors raise CFileException.
bool ReadAt(CFile* file, uint64_t offset, void* buffer, size_t n) {
    file->Seek(static_cast<int64_t>(offset), CFile::begin);
    auto* p = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const UINT got = file->Read(p, static_cast<UINT>(std::min<size_t>(n, 1u << 30)));
        if (got == 0)
            return false;
        p += got;
        n -= got;
    }
    return true;
}

} // namespace

DatSensorSettings DefaultDatSensorSettings(int sensor) {
    return sensor >= 0 && sensor < kDatSensors ? kDefaults[static_cast<size_t>(sensor)] : DatSensorSettings{};
}

DatSensorSettings DatSettingsForSensor(int sensor) {
    const DatSensorSettings defaults = DefaultDatSensorSettings(sensor);
    afx::ProfileSettings& profile = afx::Profile();
    DatSensorSettings s;
    s.offset =
        profile.GetProfileInt(afx::kProfileSection, Format("Slider1Sensor%d", sensor), defaults.offset);
    s.gainSetting =
        profile.GetProfileInt(afx::kProfileSection, Format("Slider5Sensor%d", sensor), defaults.gainSetting);
    return s;
}

void ComputeDatWindow(const std::array<int32_t, 4096>& histogram, uint64_t count, int* low, int* high) {
    const auto lowCount = static_cast<int64_t>(static_cast<double>(count) * 0.15 + 0.5);
    const auto highCount = static_cast<int64_t>(static_cast<double>(count) * 0.425 + 0.5);
    *low = 0;
    *high = 65535;
    int64_t fromBottom = 0;
    int64_t fromTop = 0;
    for (int i = 0; i < 4096; ++i) {
        fromBottom += histogram[static_cast<size_t>(i)];
        fromTop += histogram[static_cast<size_t>(4095 - i)];
        if (fromBottom < lowCount)
            *low = i;
        if (fromTop < highCount)
            *high = 4095 - i;
    }
}

void ComputeDatLut(int low, int high, std::array<uint8_t, 4096>* lut) {
    const int base = static_cast<int>((low + high) / 2.0 - 128.0) + static_cast<int>((high - low) / 2.0);
    for (int i = 0; i < 4096; ++i)
        (*lut)[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(i - base, 0, 255));
}

int CDib::ReadDatSensor(CFile* file, int sensor, int equalise, int flip) {
    return ReadDatSensor(file, sensor, equalise, flip, DatSettingsForSensor(sensor));
}

int CDib::ReadDatSensor(CFile* file, int sensor, int /*equalise*/, int flip,
                        const DatSensorSettings& settings) {
    const Writing writing(*this);
    CWaitCursor wait;
    Empty();
    afx::ProgressWindow progress;
    flipped = flip;

    try {
        return ReadDatBlock(file, sensor, flip, settings, progress);
    } catch (...) {
        Empty();
        throw;
    }
}

int CDib::ReadDatBlock(CFile* file, int sensor, int flip, const DatSensorSettings& settings,
                       afx::ProgressWindow& progress) {
    auto refuse = [&](const std::string& text) {
        Empty();
        ShowMessage(CString(text));
        return 0;
    };
    const std::string path = file->GetFilePath().str();
    const uint64_t fileSize = file->GetLength();
    if (sensor < 0 || sensor >= kDatSensors)
        return refuse(Format("There is no sensor %d in a DAT file.", sensor));
    uint8_t head[40];
    if (fileSize < kDatHeaderSize || !ReadAt(file, 0, head, sizeof head))
        return refuse(Format("The DAT file %s is shorter than its 1024-byte header.", path.c_str()));
    DatGeometry g;
    g.lines = static_cast<int32_t>(GetLe32(head + 8));
    g.samples = static_cast<int32_t>(GetLe32(head + 36));
    g.paddedLines = (static_cast<int64_t>(g.lines) + 3) / 4 * 4;
    if (g.lines <= 0 || g.samples <= 0 || g.paddedLines > INT32_MAX ||
        static_cast<uint64_t>(g.paddedLines) * static_cast<uint64_t>(g.samples) > UINT32_MAX)
        return refuse(Format("The DAT file %s declares an invalid size: %d scan lines of %d samples.",
                             path.c_str(), g.lines, g.samples));
    if (fileSize < g.BlockOffset(sensor) + g.BlockBytes())
        return refuse(
            Format("The DAT file %s is too short for sensor %d: it holds %llu bytes, %llu are needed.",
                   path.c_str(), sensor, static_cast<unsigned long long>(fileSize),
                   static_cast<unsigned long long>(g.BlockOffset(sensor) + g.BlockBytes())));

    const int w4 = static_cast<int>(g.paddedLines);
    const int h = g.samples;
    Create(w4, h, 8);
    MakePalette();
    AllocatePixels(false); // every pixel is written below

    // Grey value by the word's top twelve bits: decoding and mapping in one look-up.
    const uint16_t* decode = DatSampleTable();
    std::array<uint8_t, 4096> greyByTop{};
    for (size_t t = 0; t < 4096; ++t)
        greyByTop[t] = ScaleSampleToGrey(settings.offset, settings.Gain(), decode[t]);

    const size_t lineBytes = static_cast<size_t>(h) * 2;
    const int tile = DatLineDecoder::TileLines();
    const int chunkLines =
        std::min(w4, std::max(tile, static_cast<int>(kReadChunk / lineBytes) / tile * tile));
    const auto chunk = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(chunkLines) * lineBytes);
    DatLineDecoder decoder(DatColumns{bits_, static_cast<size_t>(rowStride_), w4, h, flip != 0},
                           greyByTop.data());
    DatRawCounts counts;
    int lastPercent = -1;
    for (int first = 0; first < w4; first += chunkLines) {
        const int lines = std::min(chunkLines, w4 - first);
        if (!ReadAt(file, g.BlockOffset(sensor) + static_cast<uint64_t>(first) * lineBytes, chunk.get(),
                    static_cast<size_t>(lines) * lineBytes))
            return refuse(Format("The DAT file %s ends before sensor %d's block.", path.c_str(), sensor));
        decoder.Decode(chunk.get(), first, lines, counts);
        const int percent = static_cast<int>(static_cast<double>(first + lines) / w4 * 100.0);
        if (percent != lastPercent) {
            lastPercent = percent;
            afx::Ui().SetPaneText(
                0, Format("Reading Sensor %d:   %2.0f%% complete", sensor, static_cast<double>(percent)));
            progress.SetPos(percent);
        }
    }
    histogram.fill(0);
    counts.AddTo(histogram);

    ComputeDatWindow(histogram, static_cast<uint64_t>(w4) * static_cast<uint64_t>(h), &datLow, &datHigh);
    ComputeDatLut(datLow, datHigh, &datLut);
    std::error_code ec;
    const std::filesystem::path full =
        path.empty() ? std::filesystem::path{} : std::filesystem::absolute(path, ec);
    datPath = ec ? CString(path) : CString(full.string());
    sensorIndex = sensor;
    afx::Ui().SetPaneText(0, "Done 0");
    return 1;
}

} // namespace imaging
