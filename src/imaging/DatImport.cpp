// Import of one sensor block of a DAT file into an 8-bit CDib: one column per scan line, one row per
// sample (row 0 = bottom), with the sensor's offset and gain applied; the histogram, window and window
// lookup table are kept with the bitmap.

#include "imaging/DatImport.h"

#include "imaging/ByteStream.h"
#include "imaging/DatSample.h"
#include "imaging/Dib.h"
#include "imaging/GreyScale.h"
#include "imaging/Message.h"

#include "afx/CFile.h"
#include "afx/ProfileSettings.h"

#include <algorithm>
#include <cstdio>
#include <emmintrin.h>
#include <filesystem>
#include <memory>
#include <vector>

namespace imaging {
namespace {

constexpr std::array<DatSensorSettings, kDatSensors> kDefaults{
    {{359, 85}, {137, 250}, {443, 108}, {707, 36}}};

// Scan lines handled together so that the column-wise pixel writes fill whole cache lines.
constexpr int kTileLines = 32;
// Bytes read from the file per request.
constexpr size_t kReadChunk = 4u << 20;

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

// Writes the 8 x 8 bytes in[k][0..7] transposed: out row r (r x stride bytes on) gets in[0..7][r].
void Transpose8x8(const uint8_t* const in[8], uint8_t* out, size_t stride) {
    __m128i r[8];
    for (int k = 0; k < 8; ++k)
        r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[k]));
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]);
    const __m128i a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1);
    const __m128i b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3);
    const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                          _mm_unpackhi_epi32(b1, b3)};
    for (int k = 0; k < 4; ++k) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (2 * k) * stride), c[k]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (2 * k + 1) * stride),
                         _mm_unpackhi_epi64(c[k], c[k]));
    }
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
    AllocatePixels();

    std::array<uint8_t, 4096> grey{};
    for (int i = 0; i < 4096; ++i)
        grey[static_cast<size_t>(i)] =
            ScaleSampleToGrey(settings.offset, settings.Gain(), static_cast<unsigned short>(i));
    const uint16_t* decode = DatSampleTable();
    // Four partial histograms keep repeated samples from serialising on one counter.
    std::vector<uint32_t> counts(4 * 4096, 0);
    uint32_t* h0 = counts.data();
    uint32_t* h1 = h0 + 4096;
    uint32_t* h2 = h1 + 4096;
    uint32_t* h3 = h2 + 4096;

    const size_t lineBytes = static_cast<size_t>(h) * 2;
    const int chunkLines =
        std::max(kTileLines, static_cast<int>(kReadChunk / lineBytes) / kTileLines * kTileLines);
    const size_t chunkBytes = static_cast<size_t>(std::min(chunkLines, w4)) * lineBytes;
    const auto chunk = std::make_unique_for_overwrite<uint8_t[]>(chunkBytes);
    const size_t greyStride = (static_cast<size_t>(h) + 63) / 64 * 64 + 64;
    const auto greyChunk =
        std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(std::min(chunkLines, w4)) * greyStride);
    const size_t stride = static_cast<size_t>(rowStride_);
    int lastPercent = -1;
    for (int first = 0; first < w4; first += chunkLines) {
        const int lines = std::min(chunkLines, w4 - first);
        if (!ReadAt(file, g.BlockOffset(sensor) + static_cast<uint64_t>(first) * lineBytes, chunk.get(),
                    static_cast<size_t>(lines) * lineBytes))
            return refuse(Format("The DAT file %s ends before sensor %d's block.", path.c_str(), sensor));
        // Decode line by line (four partial histograms) into rows of greyStride bytes, then place the
        // lines as columns tile by tile so that each bitmap row is written in runs. The padding of
        // greyStride keeps the lines of a tile from falling into the same cache sets.
        for (int line = 0; line < lines; ++line) {
            const uint8_t* in = chunk.get() + static_cast<size_t>(line) * lineBytes;
            uint8_t* out = greyChunk.get() + static_cast<size_t>(line) * greyStride;
            int m = 0;
            for (; m + 4 <= h; m += 4) {
                const uint16_t s0 = decode[(in[2 * m] | (in[2 * m + 1] << 8)) >> 4];
                const uint16_t s1 = decode[(in[2 * m + 2] | (in[2 * m + 3] << 8)) >> 4];
                const uint16_t s2 = decode[(in[2 * m + 4] | (in[2 * m + 5] << 8)) >> 4];
                const uint16_t s3 = decode[(in[2 * m + 6] | (in[2 * m + 7] << 8)) >> 4];
                ++h0[s0];
                ++h1[s1];
                ++h2[s2];
                ++h3[s3];
                out[m] = grey[s0];
                out[m + 1] = grey[s1];
                out[m + 2] = grey[s2];
                out[m + 3] = grey[s3];
            }
            for (; m < h; ++m) {
                const uint16_t s0 = decode[(in[2 * m] | (in[2 * m + 1] << 8)) >> 4];
                ++h0[s0];
                out[m] = grey[s0];
            }
        }
        for (int tile = 0; tile < lines; tile += kTileLines) {
            const int tileLines = std::min(kTileLines, lines - tile);
            const uint8_t* src = greyChunk.get() + static_cast<size_t>(tile) * greyStride;
            const int line0 = first + tile;
            // Blocks of 8 lines x 8 samples are transposed in registers; what is left, byte by byte.
            const int blockLines = tileLines / 8 * 8;
            const int blockSamples = h / 8 * 8;
            for (int t = 0; t < blockLines; t += 8)
                for (int m = 0; m < blockSamples; m += 8) {
                    const uint8_t* lines8[8];
                    for (int k = 0; k < 8; ++k) // with flip the columns run right to left: lines reversed
                        lines8[k] = src + static_cast<size_t>(flip ? t + 7 - k : t + k) * greyStride + m;
                    const int column = flip ? w4 - 1 - (line0 + t + 7) : line0 + t;
                    Transpose8x8(lines8, bits_ + static_cast<size_t>(m) * stride + column, stride);
                }
            auto place = [&](int t, int m) {
                const int line = line0 + t;
                bits_[static_cast<size_t>(m) * stride + static_cast<size_t>(flip ? w4 - 1 - line : line)] =
                    src[static_cast<size_t>(t) * greyStride + static_cast<size_t>(m)];
            };
            for (int t = 0; t < blockLines; ++t)
                for (int m = blockSamples; m < h; ++m)
                    place(t, m);
            for (int t = blockLines; t < tileLines; ++t)
                for (int m = 0; m < h; ++m)
                    place(t, m);
        }
        const int percent = static_cast<int>(static_cast<double>(first + lines) / w4 * 100.0);
        if (percent != lastPercent) {
            lastPercent = percent;
            afx::Ui().SetPaneText(
                0, Format("Reading Sensor %d:   %2.0f%% complete", sensor, static_cast<double>(percent)));
            progress.SetPos(percent);
        }
    }
    for (size_t i = 0; i < 4096; ++i)
        histogram[i] =
            static_cast<int32_t>(counts[i] + counts[4096 + i] + counts[2 * 4096 + i] + counts[3 * 4096 + i]);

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
