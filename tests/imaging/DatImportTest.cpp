#include "ImagingTestSupport.h"

#include "afx/CFile.h"
#include "afx/ProfileSettings.h"
#include "imaging/ByteStream.h"
#include "imaging/DatImport.h"
#include "imaging/DatSample.h"
#include "imaging/GreyScale.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace imaging {
namespace {

using test::RecordingUi;
using test::TempDir;
using test::WriteAll;

// The word a scanner writes for a 12-bit sample; the low four bits carry noise the decoder ignores.
uint16_t EncodeSample(unsigned v, unsigned noise) {
    unsigned word = noise & 0xF;
    for (unsigned i = 0; i < 12; ++i)
        if (v & (1u << i))
            word |= 1u << (15 - i);
    return static_cast<uint16_t>(word);
}

// A DAT file of W scan lines of H samples with `sensors` blocks; sample(sensor, line, index).
std::vector<uint8_t> MakeDat(int32_t w, int32_t h, int sensors,
                             const std::function<unsigned(int, int, int)>& sample) {
    const int w4 = (w + 3) / 4 * 4;
    std::vector<uint8_t> bytes(kDatHeaderSize, 0xEE);
    PutLe32(bytes.data() + 8, static_cast<uint32_t>(w));
    PutLe32(bytes.data() + 36, static_cast<uint32_t>(h));
    for (int s = 0; s < sensors; ++s)
        for (int line = 0; line < w4; ++line)
            for (int m = 0; m < h; ++m) {
                uint8_t b[2];
                PutLe16(b, EncodeSample(sample(s, line, m), static_cast<unsigned>(line + m)));
                bytes.insert(bytes.end(), b, b + 2);
            }
    return bytes;
}

TEST(DatSample, DecodesReversedTopTwelveBits) {
    const std::pair<unsigned short, unsigned short> cases[] = {
        {0x8000, 1}, {0x0010, 2048}, {0x000F, 0}, {0xFFFF, 4095}, {0x4000, 2}, {0x1230, 0xC48}};
    for (auto [word, value] : cases)
        EXPECT_EQ(DecodeDatSample(word), value) << std::hex << word;
    for (unsigned v = 0; v < 4096; ++v)
        ASSERT_EQ(DecodeDatSample(EncodeSample(v, v * 5)), v);
}

TEST(DatWindow, UniformBlocksAndTheLookupTable) {
    struct Case {
        int value;
        int low, high;
    } cases[] = {{1000, 999, 1001}, {0, 0, 1}, {4095, 4094, 65535}, {1, 0, 2}};
    for (const Case& c : cases) {
        std::array<int32_t, 4096> histogram{};
        histogram[static_cast<size_t>(c.value)] = 5000;
        int low = -5, high = -5;
        ComputeDatWindow(histogram, 5000, &low, &high);
        EXPECT_EQ(low, c.low) << c.value;
        EXPECT_EQ(high, c.high) << c.value;
    }
    std::array<uint8_t, 4096> lut{};
    ComputeDatLut(4094, 65535, &lut);
    EXPECT_TRUE(std::all_of(lut.begin(), lut.end(), [](uint8_t v) { return v == 0; }));
    // base = trunc(126 - 128) + trunc(17) = 15
    ComputeDatLut(109, 143, &lut);
    EXPECT_EQ(lut[15], 0);
    EXPECT_EQ(lut[16], 1);
    EXPECT_EQ(lut[100], 85);
    EXPECT_EQ(lut[270], 255);
    EXPECT_EQ(lut[4095], 255);
}

TEST(DatSettings, ProfileValuesWithPerSensorDefaults) {
    auto profile = std::make_shared<afx::MemoryProfileSettings>();
    afx::SetProfile(profile);
    const std::pair<int, int> defaults[] = {{359, 85}, {137, 250}, {443, 108}, {707, 36}};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(DatSettingsForSensor(s).offset, defaults[s].first);
        EXPECT_EQ(DatSettingsForSensor(s).gainSetting, defaults[s].second);
    }
    EXPECT_DOUBLE_EQ(DatSettingsForSensor(0).Gain(), 0.34);
    profile->WriteProfileInt(afx::kProfileSection, "Slider1Sensor3", 12);
    profile->WriteProfileInt(afx::kProfileSection, "Slider5Sensor3", 500);
    EXPECT_EQ(DatSettingsForSensor(3).offset, 12);
    EXPECT_DOUBLE_EQ(DatSettingsForSensor(3).Gain(), 2.0);
    EXPECT_EQ(DatSettingsForSensor(2).offset, 443);
    afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
}

class DatImport : public testing::Test {
protected:
    // Two sensors of 5 lines (padded to 8) of 3 samples: sample 100 x sensor + 10 x line + index.
    void SetUp() override {
        path = (dir.path() / "scan.dat").string();
        WriteAll(path,
                 MakeDat(5, 3, 2, [](int s, int line, int m) { return unsigned(100 * s + 10 * line + m); }));
    }
    int Read(CDib& dib, int sensor, int flip, const DatSensorSettings& settings) {
        CFile file(CString(path), CFile::modeRead);
        return dib.ReadDatSensor(&file, sensor, 1, flip, settings);
    }
    TempDir dir;
    std::string path;
    RecordingUi ui;
    const DatSensorSettings identity{0, 250};
};

TEST_F(DatImport, ReadsTheSecondSensorWithWindowAndTable) {
    CDib dib;
    ASSERT_EQ(Read(dib, 1, 0, identity), 1);
    EXPECT_EQ(dib.GetDimensions(), (DibSize{8, 3}));
    EXPECT_EQ(dib.BitCount(), 8);
    for (int line = 0; line < 8; ++line)
        for (int m = 0; m < 3; ++m)
            ASSERT_EQ(dib.GetPixel(line, m), 100 + 10 * line + m) << line << "," << m;
    EXPECT_EQ(dib.histogram[100], 1);
    EXPECT_EQ(dib.histogram[172], 1);
    EXPECT_EQ(dib.histogram[103], 0);
    // 24 samples: below 15 % means at most 3 from the bottom, below 42.5 % at most 9 from the top.
    EXPECT_EQ(dib.datLow, 109);
    EXPECT_EQ(dib.datHigh, 143);
    EXPECT_EQ(dib.datLut[16], 1);
    EXPECT_EQ(dib.datLut[100], 85);
    EXPECT_EQ(dib.sensorIndex, 1);
    EXPECT_EQ(dib.flipped, 0);
    EXPECT_EQ(dib.datPath.str(), std::filesystem::absolute(path).string());
    EXPECT_TRUE(dib.HasPalette());
    EXPECT_EQ(ui.PaneText(), "Done 0");
    EXPECT_EQ(ui.Count("BeginProgress"), 1);
    EXPECT_EQ(ui.Count("EndProgress"), 1);
    EXPECT_EQ(ui.WaitDepth(), 0);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(DatImport, FlipPutsTheFirstLineInTheRightmostColumn) {
    CDib dib;
    ASSERT_EQ(Read(dib, 0, 1, identity), 1);
    EXPECT_EQ(dib.flipped, 1);
    for (int line = 0; line < 8; ++line)
        for (int m = 0; m < 3; ++m)
            ASSERT_EQ(dib.GetPixel(7 - line, m), std::max(1, 10 * line + m)) << line << "," << m;
}

TEST_F(DatImport, EveryPixelOfALargerBlockInBothOrders) {
    // 21 lines (24 with padding) of 19 samples: blocks of 8 x 8 and the remainders on both axes.
    WriteAll(path,
             MakeDat(21, 19, 2, [](int s, int line, int m) { return unsigned(s * 7 + line * 9 + m + 1); }));
    for (int flip : {0, 1}) {
        CDib dib;
        ASSERT_EQ(Read(dib, 1, flip, identity), 1);
        ASSERT_EQ(dib.GetDimensions(), (DibSize{24, 19}));
        for (int line = 0; line < 24; ++line)
            for (int m = 0; m < 19; ++m)
                ASSERT_EQ(dib.GetPixel(flip ? 23 - line : line, m), 7 + line * 9 + m + 1)
                    << "flip " << flip << " line " << line << " sample " << m;
    }
}

TEST_F(DatImport, BlockReadInSeveralPiecesMatchesSampleBySampleDecoding) {
    // 197 lines (200 with padding) of 1003 samples: several reads and tiles, and remainders on both
    // axes. Words are random, noise bits included; the second sensor's block follows a decoy first one.
    const int32_t w = 197, h = 1003, w4 = 200;
    std::mt19937 rng(2024);
    std::vector<uint8_t> bytes(kDatHeaderSize + 2 * static_cast<size_t>(w4) * h * 2);
    PutLe32(bytes.data() + 8, static_cast<uint32_t>(w));
    PutLe32(bytes.data() + 36, static_cast<uint32_t>(h));
    for (size_t i = kDatHeaderSize; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(rng() >> 7);
    WriteAll(path, bytes);
    const uint8_t* block = bytes.data() + kDatHeaderSize + static_cast<size_t>(w4) * h * 2;
    const DatSensorSettings settings{300, 130};
    std::array<int32_t, 4096> histogram{};
    for (size_t i = 0; i < static_cast<size_t>(w4) * h; ++i)
        ++histogram[DecodeDatSample(GetLe16(block + 2 * i))];
    int low = 0, high = 0;
    ComputeDatWindow(histogram, static_cast<uint64_t>(w4) * h, &low, &high);
    for (int flip : {0, 1}) {
        SCOPED_TRACE(flip);
        CDib dib;
        ASSERT_EQ(Read(dib, 1, flip, settings), 1);
        ASSERT_EQ(dib.GetDimensions(), (DibSize{w4, h}));
        for (int line = 0; line < w4; ++line)
            for (int m = 0; m < h; ++m) {
                const unsigned short sample = DecodeDatSample(GetLe16(block + 2 * (size_t(line) * h + m)));
                ASSERT_EQ(dib.GetPixel(flip ? w4 - 1 - line : line, m),
                          ScaleSampleToGrey(settings.offset, settings.Gain(), sample))
                    << "line " << line << " sample " << m;
            }
        EXPECT_EQ(dib.histogram, histogram);
        EXPECT_EQ(dib.datLow, low);
        EXPECT_EQ(dib.datHigh, high);
    }
}

TEST_F(DatImport, SettingsMapSamplesToGrey) {
    WriteAll(path,
             MakeDat(4, 2, 1, [](int, int line, int m) { return line == 0 ? (m ? 1109u : 359u) : 2000u; }));
    afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
    CDib dib;
    CFile file(CString(path), CFile::modeRead);
    ASSERT_EQ(dib.ReadDatSensor(&file, 0, 1, 0), 1) << "sensor 0's default settings: 359 and 85 / 250";
    EXPECT_EQ(dib.GetPixel(0, 0), 1);
    EXPECT_EQ(dib.GetPixel(0, 1), 255);
}

TEST_F(DatImport, PaddedLineCountPlacesTheBlocks) {
    WriteAll(path, MakeDat(1001, 2, 2,
                           [](int s, int line, int m) { return unsigned(s ? 3000 + m : line % 50 + 1); }));
    CDib dib;
    ASSERT_EQ(Read(dib, 1, 0, DatSensorSettings{2900, 250}), 1);
    EXPECT_EQ(dib.GetDimensions(), (DibSize{1004, 2}));
    EXPECT_EQ(dib.GetPixel(0, 0), 100);
    EXPECT_EQ(dib.GetPixel(1003, 1), 101);
    EXPECT_EQ(dib.histogram[3000], 1004);
}

TEST_F(DatImport, RefusesFilesThatDoNotHoldTheBlock) {
    const std::vector<uint8_t> valid = test::ReadAll(path);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        int sensor;
    } cases[] = {
        {"header cut short", [](auto& b) { b.resize(500); }, 0},
        {"last sample missing", [](auto& b) { b.pop_back(); }, 1},
        {"sensor not in the file", [](auto&) {}, 2},
        {"no such sensor", [](auto&) {}, 4},
        {"negative line count", [](auto& b) { PutLe32(b.data() + 8, 0xFFFFFFFBu); }, 0},
        {"zero samples", [](auto& b) { PutLe32(b.data() + 36, 0); }, 0},
        {"size beyond any file",
         [](auto& b) {
             PutLe32(b.data() + 8, 0x7FFFFFFF);
             PutLe32(b.data() + 36, 0x7FFFFFFF);
         },
         0},
        {"large size, small file",
         [](auto& b) {
             PutLe32(b.data() + 8, 60000);
             PutLe32(b.data() + 36, 60000);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = valid;
        c.damage(bytes);
        WriteAll(path, bytes);
        ui.ClearMessages();
        CDib dib(3, 3, 8);
        dib.CreateSection();
        EXPECT_EQ(Read(dib, c.sensor, 0, identity), 0);
        EXPECT_FALSE(dib.HasHeader());
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_NE(ui.Messages()[0].find(c.sensor == 4 ? "sensor 4" : path), std::string::npos)
            << ui.Messages()[0];
    }
    EXPECT_EQ(ui.WaitDepth(), 0);
    EXPECT_EQ(ui.Count("BeginProgress"), ui.Count("EndProgress"));
}

} // namespace
} // namespace imaging
