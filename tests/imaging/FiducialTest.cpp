#include "ImagingTestSupport.h"

#include "afx/CArchive.h"
#include "afx/CMemFile.h"
#include "imaging/ByteStream.h"
#include "imaging/FeducialInfo.h"
#include "imaging/FiducialImage.h"
#include "imaging/GreyScale.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/RoiReply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

namespace imaging {
namespace {

using namespace std::chrono_literals;
using test::MakeMask;
using test::RecordingUi;
using test::SetPixel;
using test_support::RoiReply;

// w x h image with value `high` where the predicate holds, else 0.
Image16 Pattern(int w, int h, auto inside, uint16_t high = 1000) {
    Image16 image(w, h);
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j)
            image.At(i, j) = inside(i, j) ? high : 0;
    return image;
}

TEST(EdgeSearch, FindsTheMeanCrossingInBothDirections) {
    const Image16 vertical = Pattern(30, 30, [](int i, int) { return i >= 15; });
    EXPECT_EQ(vertical.FindEdgePosition(0, 500, 0), 15.0);
    EXPECT_EQ(vertical.FindEdgePosition(0, 500, 1), 21.0)
        << "from the far end the first sample already crosses";
    EXPECT_EQ(vertical.FindEdgePosition(1, 500, 0), 0.0) << "no column crosses";
    const Image16 horizontal = Pattern(30, 30, [](int, int j) { return j >= 12; });
    EXPECT_EQ(horizontal.FindEdgePosition(1, 500, 0), 12.0);
    EXPECT_EQ(horizontal.FindEdgePosition(1, 500, 1), 21.0);
    const Image16 slanted = Pattern(30, 30, [](int i, int j) { return i >= 10 + j / 2; });
    // Rows 8..21 cross at 14, 14, 15, 15, ..., 20, 20: mean 17.
    EXPECT_EQ(slanted.FindEdgePosition(0, 500, 0), 17.0);
    const Image16 shallow = Pattern(30, 17, [](int i, int) { return i >= 15; });
    EXPECT_EQ(shallow.FindEdgePosition(0, 500, 0), 0.0) << "one line is fewer than ten";
    EXPECT_EQ(vertical.FindEdgePosition(2, 500, 0), 0.0);
    EXPECT_EQ(Image16().FindEdgePosition(0, 500, 0), 0.0);
}

TEST(FiducialFilters, StretchThresholdNegate) {
    Image16 flat(2, 1);
    flat.At(0, 0) = flat.At(1, 0) = 100;
    flat.Stretch();
    EXPECT_EQ(flat.At(0, 0), 100);
    Image16 image(3, 1);
    image.At(0, 0) = 0;
    image.At(1, 0) = 400;
    image.At(2, 0) = 350;
    image.Stretch();
    EXPECT_EQ(image.At(1, 0), 65535);
    EXPECT_EQ(image.At(2, 0), 350u * 65535u / 400u);
    image.At(0, 0) = 500;
    image.At(1, 0) = 501;
    image.Threshold(500);
    EXPECT_EQ(image.At(0, 0), 0);
    EXPECT_EQ(image.At(1, 0), 65535);
    image.Negate();
    EXPECT_EQ(image.At(0, 0), 65535);
    EXPECT_EQ(image.At(1, 0), 0);
}

TEST(FiducialFilters, DisplayLevelsIncludingAFlatImage) {
    Image16 ramp(10, 10);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            ramp.At(i, j) = static_cast<uint16_t>(i * 10 + j);
    int offset = 0;
    double gain = 0;
    ramp.GetDisplayLevels(&offset, &gain);
    EXPECT_EQ(offset, 10);
    EXPECT_DOUBLE_EQ(gain, 256.0 / 79.0);
    Image16 flat = Pattern(
        4, 4, [](int, int) { return true; }, 700);
    flat.GetDisplayLevels(&offset, &gain);
    EXPECT_EQ(offset, 700);
    EXPECT_DOUBLE_EQ(gain, 256.0) << "no division by zero";
}

TEST(FiducialFilters, SobelRespondsAlongTheChosenAxisOnly) {
    const Image16 step = Pattern(12, 12, [](int i, int) { return i >= 6; });
    Image16 across = step;
    across.Sobel(1, 1);
    EXPECT_EQ(across.At(5, 6), 4000);
    EXPECT_EQ(across.At(6, 6), 4000);
    EXPECT_EQ(across.At(4, 6), 0);
    EXPECT_EQ(across.At(11, 0), 0) << "replicated border";
    Image16 along = step;
    along.Sobel(2, 1);
    EXPECT_EQ(along.At(5, 6), 0);
    Image16 both = step;
    both.Sobel(0, 2);
    // Second pass: the 4000 ridge on columns 5 and 6 gives 4 x 4000 on columns 4 .. 7.
    for (int i : {4, 5, 6, 7})
        EXPECT_EQ(both.At(i, 6), 16000) << i;
    EXPECT_EQ(both.At(3, 6), 0);
    EXPECT_EQ(both.At(8, 6), 0);
}

TEST(RegionCopies, InteriorOfTheRectangleAndClippedAtTheBitmap) {
    CDib dib;
    MakeMask(dib, 40, 30, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            SetPixel(dib, x, y, static_cast<uint8_t>(x + 3 * y));
    Image8 piece(3, 2);
    dib.CopyRoiToImage8(&piece, 10, 20, 99, 99);
    EXPECT_EQ(piece.At(0, 0), 11 + 3 * 21);
    EXPECT_EQ(piece.At(2, 1), 13 + 3 * 22);
    Image8 edge(4, 4);
    dib.CopyRoiToImage8(&edge, 37, 27, 0, 0); // columns 38..41, rows 28..31: half outside
    EXPECT_EQ(edge.At(1, 1), 39 + 3 * 29);
    EXPECT_EQ(edge.At(2, 2), 0) << "outside the bitmap nothing is read";
    piece.At(1, 1) = 7;
    dib.PasteImage8ToRoi(&piece, 10, 20, 0, 0);
    EXPECT_EQ(dib.GetPixel(12, 22), 7);
    dib.PasteImage8ToRoi(&edge, 37, 27, 0, 0);
    dib.PasteImage8ToRoi(&edge, -3, -3, 0, 0);
    Image16 samples(2, 1);
    samples.At(0, 0) = 359;
    samples.At(1, 0) = 1109;
    dib.PaintImage16ToRoi(&samples, 0, 0, 0, 0, 359, 85 / 250.0);
    EXPECT_EQ(dib.GetPixel(1, 1), 1);
    EXPECT_EQ(dib.GetPixel(2, 1), 255);
}

// Every 16-bit sample painted with offsets and gains from the ordinary to the extreme, at places partly
// outside the bitmap: each pixel is ScaleSampleToGrey of its sample, and no pixel outside the region is
// touched. The same offset and gain again after others must give the same picture. Both for every
// sample value, for a thresholded picture (only 0 and 65535) with a few other samples strewn in, and for
// one of patches of either level, larger than eight by eight, with lone samples of the other level or of
// another value in some.
TEST(FiducialImages, PaintedGreyIsTheSampleMappingForAnyOffsetAndGain) {
    constexpr int kSide = 256;
    Image16 everyValue(kSide, kSide);
    Image16 thresholded(kSide, kSide);
    Image16 patches(kSide, kSide);
    for (int i = 0; i < kSide; ++i) {
        for (int j = 0; j < kSide; ++j) {
            const int n = i * kSide + j;
            everyValue.At(i, j) = static_cast<uint16_t>(n * 40503u); // every value once
            thresholded.At(i, j) = n % 97 == 0 ? 1234 : (i * 7 + j * 3) % 5 < 2 ? 65535 : 0;
            const uint16_t level = (i / 11 + j / 13) % 2 != 0 ? 65535 : 0;
            patches.At(i, j) = n % 389 == 0 ? 65535 - level : n % 997 == 5 ? 1234 : level;
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int intMin = std::numeric_limits<int>::min(), intMax = std::numeric_limits<int>::max();
    struct Mapping {
        int offset;
        double gain;
    };
    const Mapping mappings[] = {
        {359, 85 / 250.0}, {0, 1.0},     {4095, -0.5},    {-70000, 1 / 256.0}, {intMin, 1.0},  {intMax, 1.0},
        {intMin, 1e-300},  {100, 0.0},   {100, -0.0},     {100, 256.0},        {65535, 1e300}, {3, nan},
        {1000, inf},       {1000, -inf}, {40000, 5e-324}, {359, 85 / 250.0},
    };
    struct Place {
        int left, top;
    };
    const Place places[] = {{-1, -1}, {-40, 100}, {200, -30}, {kSide - 1, 0}, {-kSide - 5, 3}};
    CDib dib;
    MakeMask(dib, kSide, kSide, 0);
    const size_t stride = static_cast<size_t>(dib.RowStride());
    for (const Image16* picture : {&everyValue, &thresholded, &patches}) {
        const Image16& image = *picture;
        for (const Mapping& m : mappings) {
            for (const Place& p : places) {
                std::memset(dib.Bits(), 0, stride * kSide); // a grey of 0 is never painted
                dib.PaintImage16ToRoi(&image, p.left, p.top, 0, 0, m.offset, m.gain);
                int wrong = 0;
                for (int y = 0; y < kSide; ++y) {
                    for (int x = 0; x < kSide; ++x) {
                        const int i = x - p.left - 1, j = y - p.top - 1;
                        const bool inside = i >= 0 && i < kSide && j >= 0 && j < kSide;
                        const uint8_t expected =
                            inside ? ScaleSampleToGrey(m.offset, m.gain, image.At(i, j)) : 0;
                        wrong +=
                            dib.Bits()[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] != expected;
                    }
                }
                EXPECT_EQ(wrong, 0) << "offset " << m.offset << ", gain " << m.gain << ", at " << p.left
                                    << "," << p.top
                                    << (picture == &thresholded ? ", thresholded"
                                        : picture == &patches   ? ", patches"
                                                                : "");
            }
        }
    }
}

TEST(FiducialImages, ArchiveFormRoundTripsAndSizesAreBounded) {
    Image16 image = Pattern(
        3, 2, [](int i, int j) { return i == j; }, 0x1234);
    image.spare1 = 5;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        image.Serialize(ar);
        ar.Close();
    }
    const std::vector<BYTE> expected = {3,    0,    0,    0,    2, 0, 0, 0, 5,    0,    0, 0, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0x34, 0x12, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0,    0};
    EXPECT_EQ(file.Bytes(), expected);
    file.SeekToBegin();
    Image16 back;
    {
        CArchive ar(&file, CArchive::load);
        back.Serialize(ar);
    }
    EXPECT_EQ(back.columns, image.columns);
    EXPECT_EQ(back.spare1, 5);
    std::vector<BYTE> huge = expected;
    huge[0] = 0x80; // 16000 columns: within the side limit, beyond the data
    huge[1] = 0x3E;
    CMemFile bad(huge);
    CArchive ar(&bad, CArchive::load);
    EXPECT_THROW(back.Serialize(ar), CArchiveException);
}

TEST(FiducialImages, EachSideIsBoundedAndEmptyColumnsRoundTrip) {
    // Columns without samples: stored and read without touching a sample buffer.
    Image16 empty(5, 0);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        empty.Serialize(ar);
        ar.Close();
    }
    file.SeekToBegin();
    Image16 back;
    {
        CArchive ar(&file, CArchive::load);
        back.Serialize(ar);
    }
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Height(), 0);

    // A side of 0 lets any other side pass the byte count; each side is bounded on its own.
    for (auto [w, h] : {std::pair{kMaxImageSide + 1, 0}, {0, kMaxImageSide + 1}}) {
        SCOPED_TRACE(w);
        CMemFile bad;
        {
            CArchive ar(&bad, CArchive::store);
            ar << int32_t{w} << int32_t{h} << int32_t{-1} << int32_t{-1};
            ar.Close();
        }
        bad.SeekToBegin();
        CArchive ar(&bad, CArchive::load);
        Image16 refused;
        EXPECT_THROW(refused.Serialize(ar), FiducialDataError);
        EXPECT_EQ(refused.columns.size(), 0u);
    }
}

// A 30 x 30 fiducial whose template has a vertical edge at column 15.
void EdgeFiducial(CFeducialInfo& f) {
    *f.templateImage = Pattern(30, 30, [](int i, int) { return i >= 15; });
}

TEST(Fiducial, ResetStateAndPipeline) {
    CFeducialInfo fresh;
    EXPECT_EQ(fresh.thresholdLevel, 32768);
    EXPECT_EQ(fresh.edgeDetection, 1);
    EXPECT_EQ(fresh.numDerivatives, 1);
    EXPECT_EQ(fresh.displayGain, -1.0);
    EXPECT_EQ(fresh.result, -1.0);
    EXPECT_EQ(fresh.referenceResult, -1.0);
    EXPECT_EQ(fresh.sensor, -1);
    EXPECT_EQ(fresh.roiTopLeft, (DibPoint{-1, -1}));
    ASSERT_TRUE(fresh.templateImage && fresh.workImage && fresh.stretchedImage && fresh.background);

    CFeducialInfo f(30, 30, 9, 19, 40, 50);
    EXPECT_EQ(f.roiSize, (DibSize{30, 30}));
    EdgeFiducial(f);
    f.Process();
    EXPECT_EQ(f.result, 14.0) << "the Sobel ridge on columns 14 and 15, first from the left";
    f.flipSearch = 1;
    f.Process();
    EXPECT_EQ(f.result, 15.0);
    f.flipSearch = 0;
    f.edgeDetection = 0;
    f.noiseReduce = 1;
    f.Process();
    EXPECT_EQ(f.result, 15.0) << "the filters keep a clean step in place";
    f.thresholdOn = 1;
    f.negate = 1;
    f.Process();
    EXPECT_EQ(f.workImage->At(20, 20), 0);
    EXPECT_EQ(f.stretchedImage->At(20, 20), 65535)
        << "the stretched copy is taken before threshold and negation";
    f.SetDisplayLevels();
    EXPECT_EQ(f.displayOffset, 32768);
    EXPECT_EQ(f.displayGain, 0.1);

    CFeducialInfo defect(30, 30, 0, 0, 31, 31);
    EdgeFiducial(defect);
    defect.roiType = 1;
    defect.edgeDetection = 0;
    defect.Process();
    EXPECT_EQ(defect.result, -1.0) << "a defect region gets no result from Process";
    defect.Reprocess();
    EXPECT_EQ(defect.result, 15.0);
}

void StoreAndMarker(CFeducialInfo& f, CMemFile& file) {
    CArchive ar(&file, CArchive::store);
    f.Serialize(ar);
    ar << int32_t{0x5EED};
    ar.Close();
}

TEST(Fiducial, SerializeRoundTripWritesVersion200) {
    CFeducialInfo f(30, 30, 9, 19, 40, 50);
    EdgeFiducial(f);
    f.sensor = 2;
    f.thresholdLevel = 30000;
    f.displayOffset = 12;
    f.displayGain = 0.25;
    f.referenceResult = 14.0;
    f.setPointCurrent = 1;
    f.activeValidation = 1;
    f.offsetTriggerError = 1;
    f.numDerivatives = 2;
    f.flipSearch = 1;
    f.result = 99.0;
    CMemFile file;
    StoreAndMarker(f, file);
    EXPECT_EQ(file.Bytes().size(), 128u + 2u * 30u * 30u + 4u);
    EXPECT_EQ(GetLe32(file.Bytes().data()), 200u);
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CFeducialInfo back;
    back.Serialize(ar);
    int32_t marker = 0;
    ar >> marker;
    EXPECT_EQ(marker, 0x5EED);
    EXPECT_EQ(back.roiTopLeft, (DibPoint{9, 19}));
    EXPECT_EQ(back.roiBottomRight, (DibPoint{40, 50}));
    EXPECT_EQ(back.roiSize, (DibSize{30, 30}));
    EXPECT_EQ(back.sensor, 2);
    EXPECT_EQ(back.thresholdLevel, 30000);
    EXPECT_EQ(back.displayOffset, 12);
    EXPECT_EQ(back.displayGain, 0.25);
    EXPECT_EQ(back.referenceResult, 14.0);
    EXPECT_EQ(back.setPointCurrent, 1);
    EXPECT_EQ(back.activeValidation, 1);
    EXPECT_EQ(back.offsetTriggerError, 1);
    EXPECT_EQ(back.numDerivatives, 2);
    EXPECT_EQ(back.flipSearch, 1);
    EXPECT_EQ(back.templateImage->columns, f.templateImage->columns);
    EXPECT_EQ(back.workImage->Width(), 30);
    EXPECT_EQ(back.background->Height(), 30);
    EXPECT_NE(back.result, 99.0) << "loading runs the pipeline";
}

TEST(Fiducial, ReadsVersion100AndRefusesOthersWithAMessage) {
    CFeducialInfo f(4, 3, 0, 0, 5, 4);
    f.templateImage->At(1, 1) = 77;
    f.roiType = 1;
    CMemFile file;
    StoreAndMarker(f, file);
    // Version 100: no flipSearch (the 4 bytes before the template) and three old images after it.
    std::vector<BYTE> v100(file.Bytes().begin(), file.Bytes().end() - 4);
    PutLe32(v100.data(), 100);
    v100.erase(v100.begin() + 108, v100.begin() + 112);
    auto appendImage = [&](int w, int h, size_t sampleBytes) {
        CMemFile img;
        CArchive ar(&img, CArchive::store);
        ar << int32_t{w} << int32_t{h} << int32_t{-1} << int32_t{-1};
        for (int k = 0; k < w * h * static_cast<int>(sampleBytes); ++k)
            ar << BYTE{9};
        ar.Close();
        v100.insert(v100.end(), img.Bytes().begin(), img.Bytes().end());
    };
    appendImage(4, 3, 1);
    appendImage(4, 3, 2);
    appendImage(4, 3, 2);
    v100.insert(v100.end(), {0xED, 0x5E, 0, 0});

    RecordingUi ui;
    CMemFile old(v100);
    CArchive ar(&old, CArchive::load);
    CFeducialInfo back;
    back.flipSearch = 1;
    back.Serialize(ar);
    int32_t marker = 0;
    ar >> marker;
    EXPECT_EQ(marker, 0x5EED) << "the three old images are skipped";
    EXPECT_EQ(back.flipSearch, 0);
    EXPECT_EQ(back.templateImage->At(1, 1), 77);
    EXPECT_EQ(back.roiType, 1);
    EXPECT_TRUE(ui.Messages().empty());
    CMemFile again;
    StoreAndMarker(back, again);
    EXPECT_EQ(again.Bytes().size(), 128u + 24u + 4u) << "stored again as version 200 without the old images";

    std::vector<BYTE> v300 = file.Bytes();
    PutLe32(v300.data(), 300);
    CMemFile odd(v300);
    CArchive oddAr(&odd, CArchive::load);
    CFeducialInfo other;
    other.Serialize(oddAr);
    oddAr >> marker;
    EXPECT_EQ(marker, 0x5EED) << "reading goes on with the current layout";
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0], "Invalid fiducial data");
}

class FiducialFetch : public testing::Test {
protected:
    void SetUp() override {
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = sim.Port();
        config.ioTimeoutMs = 5000;
        config.replyTimeoutMs = 5000;
        ASSERT_EQ(QvtLinkSetConfig(&config), 0);
        SetQvtConnect([](bool* opened) {
            if (QVTIsConnected())
                return true;
            *opened = QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()) == 0;
            return *opened;
        });
    }
    void TearDown() override {
        SetQvtConnect(nullptr);
        QVTClose();
    }
    qvtsim::Simulator sim;
};

TEST_F(FiducialFetch, ProcessesARegionServedByTheInspectionSystem) {
    CFeducialInfo f(30, 30, 9, 19, 40, 50);
    f.sensor = 3;
    sim.Script(qvtsim::Command::GetImageROI,
               qvtsim::Reply::Raw(RoiReply(30, 30, [](int i, int) { return i >= 15 ? 3000u : 200u; })));
    ASSERT_EQ(f.FetchAndProcess(9, 19, 40, 50), 1);
    const auto request = sim.LastRoiRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->sensor, 3u);
    EXPECT_EQ(request->offsetX, 10u);
    EXPECT_EQ(request->offsetY, 20u);
    EXPECT_EQ(request->dimW, 30u);
    EXPECT_EQ(request->dimH, 30u);
    EXPECT_EQ(f.templateImage->At(20, 3), 3000);
    EXPECT_EQ(f.templateImage->At(2, 3), 200);
    EXPECT_EQ(f.result, 14.0);
    EXPECT_EQ(QVTIsConnected(), 0) << "the connection opened for the fetch is closed again";
}

// A region that is not delivered is reported, and the template it would have replaced is processed
// again: the result and the work image follow from the previous image.
TEST_F(FiducialFetch, FailedFetchProcessesThePreviousImageAgain) {
    CFeducialInfo f(30, 30, 9, 19, 40, 50);
    EdgeFiducial(f);
    f.Process();
    ASSERT_EQ(f.result, 14.0);
    const Image16 previous = *f.templateImage;
    const Image16 processed = *f.workImage;
    struct Case {
        const char* name;
        std::optional<qvtsim::Reply> reply; // none: no connection
    };
    const Case cases[] = {
        {"error reply", qvtsim::Reply::Error({"No image"})},
        {"reply smaller than the images", qvtsim::Reply::Raw(RoiReply(10, 10, [](int, int) { return 5u; }))},
        {"no connection", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            sim.Script(qvtsim::Command::GetImageROI, *c.reply);
        else
            SetQvtConnect([](bool*) { return false; });
        f.result = -1.0;
        *f.workImage = Image16(30, 30);
        EXPECT_EQ(f.FetchAndProcess(9, 19, 40, 50), 0);
        EXPECT_EQ(f.result, 14.0);
        EXPECT_EQ(f.templateImage->columns, previous.columns);
        EXPECT_EQ(f.workImage->columns, processed.columns);
    }
}

} // namespace
} // namespace imaging
