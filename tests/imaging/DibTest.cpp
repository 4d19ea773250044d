#include "ImagingTestSupport.h"

#include "afx/CArchive.h"
#include "afx/CFile.h"
#include "afx/CMemFile.h"
#include "imaging/ByteStream.h"
#include "imaging/Dib.h"
#include "imaging/FiducialImage.h"

#include <gtest/gtest.h>

#include "support/BuildPaths.h"
#include <functional>
#include <numeric>
#include <optional>
#include <utility>

namespace imaging {
namespace {

using test::RecordingUi;
using test::TempDir;

std::vector<uint8_t> BmpBytes(const CDib& dib) {
    MemorySink sink;
    EXPECT_EQ(dib.WriteBmp(sink), 1);
    return sink.Bytes();
}

void FillPattern(CDib& dib) {
    for (uint32_t i = 0; i < dib.ImageSize(); ++i)
        dib.Bits()[i] = static_cast<uint8_t>(i * 7 + 3);
}

TEST(DibLayout, StrideImageSizeAndColourTableFollowWidthAndDepth) {
    struct Case {
        int width, height, bits;
        int stride;
        uint32_t imageSize;
        int colours;
    } cases[] = {
        {1, 1, 8, 4, 4, 256}, {5, 3, 8, 8, 24, 256}, {4, 2, 8, 4, 8, 256},  {33, 2, 1, 8, 16, 2},
        {9, 1, 4, 8, 8, 16},  {3, 2, 24, 12, 24, 0}, {3, 2, 32, 12, 24, 0}, {3, 1, 16, 8, 8, 0},
    };
    for (const Case& c : cases) {
        CDib dib(c.width, c.height, c.bits);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        EXPECT_EQ(dib.RowStride(), c.stride);
        EXPECT_EQ(dib.ImageSize(), c.imageSize);
        EXPECT_EQ(dib.ColourCount(), c.colours);
        EXPECT_EQ(dib.Header().clrUsed, static_cast<uint32_t>(c.colours));
        EXPECT_FALSE(dib.HasPixels());
        EXPECT_EQ(dib.GetDimensions(), (DibSize{c.width, c.height}));
    }
    CDib four(2, 2, 4);
    const uint8_t expected4[16] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(four.ColourTable()[i], (DibRgbQuad{expected4[i], expected4[i], expected4[i], 0}));
    CDib one(2, 2, 1);
    EXPECT_EQ(one.ColourTable()[1], (DibRgbQuad{128, 128, 128, 0}));
    CDib eight(2, 2, 8);
    EXPECT_EQ(eight.ColourTable()[200], (DibRgbQuad{200, 200, 200, 0}));
}

TEST(DibState, EmptyKeepsDatDataAndCreateClearsIt) {
    CDib dib(4, 4, 8);
    dib.CreateSection();
    dib.histogram[7] = 3;
    dib.datLow = 10;
    dib.datHigh = 20;
    dib.datPath = "/x.dat";
    dib.sensorIndex = 2;
    dib.sameSizeHit = 1;
    dib.Empty();
    EXPECT_FALSE(dib.HasHeader());
    EXPECT_FALSE(dib.HasPixels());
    EXPECT_EQ(dib.RowStride(), CDib::kEmptyStride);
    EXPECT_EQ(dib.GetDimensions(), (DibSize{0, 0}));
    EXPECT_EQ(dib.sameSizeHit, 0);
    EXPECT_EQ(dib.histogram[7], 3);
    EXPECT_EQ(dib.datLow, 10);
    EXPECT_EQ(dib.datPath, "/x.dat");
    EXPECT_EQ(dib.sensorIndex, 2);
    dib.Create(2, 2, 8);
    EXPECT_EQ(dib.histogram[7], 0);
    EXPECT_EQ(dib.datLow, -1);
    EXPECT_EQ(dib.datHigh, -1);
}

TEST(DibPixels, SectionRampAndOutOfRangeReads) {
    CDib dib(4, 3, 8);
    EXPECT_EQ(dib.GetPixel(0, 0), 0) << "no pixels yet";
    ASSERT_NE(dib.CreateSection(), nullptr);
    EXPECT_EQ(dib.CreateSection(), nullptr) << "a second section is not made";
    // Diagonal ramp: trunc((i + j) / (cx + cy) x 256).
    EXPECT_EQ(dib.GetPixel(0, 0), 0);
    EXPECT_EQ(dib.GetPixel(3, 2), 182);
    EXPECT_EQ(dib.GetPixel(1, 2), 109);
    EXPECT_EQ(dib.GetPixel(-1, 0), 0);
    EXPECT_EQ(dib.GetPixel(4, 0), 0);
    EXPECT_EQ(dib.GetPixel(0, 3), 0);
    std::vector<uint8_t> src(dib.ImageSize());
    std::iota(src.begin(), src.end(), 0);
    EXPECT_EQ(dib.SetBits(src.data()), 1);
    EXPECT_EQ(dib.GetPixel(2, 1), 6) << "row 1 starts at the row stride";
}

TEST(DibBmp, WritesTheExactBytesOfAn8BitGreyBitmap) {
    CDib dib(2, 2, 8);
    dib.CreateSection();
    const uint8_t pixels[8] = {1, 2, 0, 0, 3, 4, 0, 0};
    dib.SetBits(pixels);
    const std::vector<uint8_t> bytes = BmpBytes(dib);
    std::vector<uint8_t> expected = {
        0x42, 0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0,       // file header, bfOffBits 1078
        40,   0,    0, 0, 2, 0, 0, 0, 2, 0, 0,    0,    1, 0, 8, 0, // size, width, height, planes, bits
        0,    0,    0, 0, 0, 0, 0, 0,                               // compression, image size 0
        0,    0,    0, 0, 0, 0, 0, 0,                               // resolutions
        0,    1,    0, 0, 0, 1, 0, 0};                              // colours used and important: 256
    for (int i = 0; i < 256; ++i)
        expected.insert(expected.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    expected.insert(expected.end(), pixels, pixels + 8);
    EXPECT_EQ(bytes, expected);
}

TEST(DibBmp, RoundTripsEveryDepthThroughAFile) {
    RecordingUi ui;
    TempDir dir;
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        CDib dib(7, 5, bits);
        dib.CreateSection();
        FillPattern(dib);
        const CString path = (dir.path() / ("d" + std::to_string(bits) + ".bmp")).string();
        {
            CFile out(path, CFile::modeCreate | CFile::modeWrite);
            ASSERT_EQ(dib.WriteBmp(&out), 1);
        }
        CDib back;
        CFile in(path, CFile::modeRead);
        ASSERT_EQ(back.ReadBmp(&in), 1);
        EXPECT_EQ(back.BitCount(), bits);
        EXPECT_EQ(back.GetDimensions(), (DibSize{7, 5}));
        EXPECT_EQ(back.ImageSize(), dib.ImageSize()) << "image-size field 0 gives stride x height";
        ASSERT_EQ(back.ColourCount(), dib.ColourCount());
        for (int i = 0; i < dib.ColourCount(); ++i)
            EXPECT_EQ(back.ColourTable()[i], dib.ColourTable()[i]);
        EXPECT_TRUE(std::equal(dib.Bits(), dib.Bits() + dib.ImageSize(), back.Bits()));
        EXPECT_EQ(BmpBytes(back), BmpBytes(dib));
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(DibBmp, StreamReadStopsRightAfterThePixels) {
    CDib dib(3, 3, 8);
    dib.CreateSection();
    FillPattern(dib);
    std::vector<uint8_t> bytes = BmpBytes(dib);
    const size_t bmpSize = bytes.size();
    bytes.insert(bytes.end(), {0xAB, 0xCD});
    MemorySource source(bytes.data(), bytes.size());
    CDib back;
    ASSERT_EQ(back.ReadBmpStream(source), 1);
    EXPECT_EQ(source.Position(), bmpSize);
    EXPECT_EQ(back.GetPixel(2, 2), dib.GetPixel(2, 2));
}

// A BMP read from bytes is refused with one plain box naming a damaged section, and no pixels.
void ExpectRefusedAsDamaged(const std::vector<uint8_t>& bytes) {
    RecordingUi ui;
    CDib dib;
    MemorySource source(bytes.data(), bytes.size());
    EXPECT_EQ(dib.ReadBmp(source), 0);
    EXPECT_FALSE(dib.HasPixels());
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].rfind("ReadSection error\n", 0), 0u) << ui.Messages()[0];
    EXPECT_TRUE(ui.AllPlainOk());
}

// A valid 2 x 2 8-bit file with one field changed; each must be refused without reading out of bounds.
TEST(DibBmp, RefusesShortOrCorruptFiles) {
    CDib good(2, 2, 8);
    good.CreateSection();
    const std::vector<uint8_t> valid = BmpBytes(good);
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
        int width; // bytes written at offset: 2 or 4; 0 truncates the file to offset
    } cases[] = {
        {"shorter than the file header", 10, 0, 0},
        {"not BM", 0, 0x4E42, 2},
        {"pixel offset below the headers", 10, 20, 4},
        {"pixel offset beyond the file", 10, 0xFFFFFFF0u, 4},
        {"core header", 14, 12, 4},
        {"negative height", 22, 0xFFFFFFFEu, 4},
        {"zero width", 18, 0, 4},
        {"huge width", 18, 0x7FFFFFFF, 4},
        {"odd depth", 28, 7, 2},
        {"colour table beyond the header", 46, 100000, 4},
        {"image size below the rows", 34, 4, 4},
        {"image size beyond the file", 34, 4096, 4},
        {"pixels cut short", valid.size() - 1, 0, 0},
        {"ends inside the colour table", 300, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = valid;
        if (c.width == 0)
            bytes.resize(c.offset);
        else if (c.width == 2)
            PutLe16(bytes.data() + c.offset, static_cast<uint16_t>(c.value));
        else
            PutLe32(bytes.data() + c.offset, c.value);
        ExpectRefusedAsDamaged(bytes);
    }
}

// Rows of 2^31 - 1 pixels of 32 bits, 2^31 - 1 of them: far beyond what any size holds, refused before a
// size is computed from them.
TEST(DibBmp, DimensionsWhosePixelsNoSizeHoldsAreRefused) {
    CDib good(2, 2, 8);
    good.CreateSection();
    std::vector<uint8_t> bytes = BmpBytes(good);
    PutLe32(bytes.data() + 18, 0x7FFFFFFF);
    PutLe32(bytes.data() + 22, 0x7FFFFFFF);
    PutLe16(bytes.data() + 28, 32);
    PutLe32(bytes.data() + 46, 0);
    ExpectRefusedAsDamaged(bytes);

    CDib made(0x7FFFFFFF, 0x7FFFFFFF, 32);
    EXPECT_EQ(made.CreateSection(), nullptr);
    EXPECT_FALSE(made.HasPixels());
}

TEST(DibBmp, CompressionIsRefusedByTheFileReadOnly) {
    CDib good(4, 1, 8);
    good.CreateSection();
    std::vector<uint8_t> bytes = BmpBytes(good);
    PutLe32(bytes.data() + 30, 1);
    RecordingUi ui;
    CDib a;
    MemorySource s1(bytes.data(), bytes.size());
    EXPECT_EQ(a.ReadBmp(s1), 0);
    CDib b;
    MemorySource s2(bytes.data(), bytes.size());
    EXPECT_EQ(b.ReadBmpStream(s2), 1);
    PutLe16(bytes.data(), 0);
    CDib c;
    MemorySource s3(bytes.data(), bytes.size());
    EXPECT_EQ(c.ReadBmpStream(s3), 0);
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(ui.Messages()[1].rfind("CDib:  Read error.  Cant read BMP data from the file.\n", 0), 0u);
}

TEST(DibBmp, FileErrorsEndTheReadOrWrite) {
    RecordingUi ui;
    CDib noPixels(2, 2, 8);
    MemorySink sink;
    EXPECT_EQ(noPixels.WriteBmp(sink), 0);
    CDib dib(2, 2, 8);
    dib.CreateSection();
    CFile readOnly(CString(test_support::SourcePath("CMakeLists.txt")), CFile::modeRead);
    EXPECT_EQ(dib.WriteBmp(&readOnly), 0) << "a file exception ends the write";
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(ui.Messages()[0].rfind("CDib: write error wile writing BMP data to a file.", 0), 0u);
    EXPECT_EQ(ui.Messages()[1].rfind("CDib: write error wile writing BMP data to a file.", 0), 0u);
    CFile notBmp(CString(test_support::SourcePath("CMakeLists.txt")), CFile::modeRead);
    EXPECT_EQ(dib.ReadBmp(&notBmp), 0);
    EXPECT_FALSE(dib.HasHeader());
}

// A DAT-read bitmap: 5 x 3 pixels and every DAT field set.
void MakeSensorBitmap(CDib& dib) {
    dib.Create(5, 3, 8);
    dib.CreateSection();
    FillPattern(dib);
    dib.datPath = "C:\\scans\\body 17.dat";
    dib.sensorIndex = 2;
    dib.datLow = 812;
    dib.datHigh = 1990;
    dib.flipped = 1;
    for (int i = 0; i < 4096; ++i) {
        dib.datLut[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 16);
        dib.histogram[static_cast<size_t>(i)] = i * 3 - 5;
    }
}

void ExpectSameBitmap(const CDib& a, const CDib& b) {
    EXPECT_EQ(a.datPath.str(), b.datPath.str());
    EXPECT_EQ(a.sensorIndex, b.sensorIndex);
    EXPECT_EQ(a.datLow, b.datLow);
    EXPECT_EQ(a.datHigh, b.datHigh);
    EXPECT_EQ(a.flipped, b.flipped);
    EXPECT_EQ(a.datLut, b.datLut);
    EXPECT_EQ(a.histogram, b.histogram);
    EXPECT_EQ(a.GetDimensions(), b.GetDimensions());
    ASSERT_EQ(a.ImageSize(), b.ImageSize());
    EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + a.ImageSize(), b.Bits()));
}

TEST(DibSerialize, ObjectsRoundTripThroughAnArchiveWithFieldsAfterThem) {
    CDib first, second;
    MakeSensorBitmap(first);
    second.Create(3, 2, 8);
    second.CreateSection();
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<const CObject*>(&first) << int32_t{0x1234567}
           << static_cast<const CObject*>(&second) << CString("after");
        ar.Close();
    }
    EXPECT_EQ(first.serialOk, 1);
    const std::vector<BYTE>& bytes = file.Bytes();
    const std::vector<BYTE> tag = {0xFF, 0xFF, 0, 0, 4, 0, 'C', 'D', 'i', 'b', 0xAF, 0x86, 0x01, 0x00, 20};
    ASSERT_GT(bytes.size(), tag.size());
    EXPECT_TRUE(std::equal(tag.begin(), tag.end(), bytes.begin()))
        << "class tag, version 100015, path length";
    // Object body: version, path, four ints, table, histogram, BMP of 54 + 1024 + 3 rows of 8 bytes.
    const size_t body = 4 + 21 + 16 + 4096 + 16384 + 1078 + 24;
    EXPECT_EQ(GetLe16(bytes.data() + 10 + body + 4), 0x8001) << "second object refers to the first class";

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CDib* a = nullptr;
    CDib* b = nullptr;
    int32_t marker = 0;
    CString after;
    ar >> a >> marker >> b >> after;
    std::unique_ptr<CDib> ownA(a), ownB(b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(marker, 0x1234567);
    EXPECT_EQ(after.str(), "after");
    EXPECT_EQ(a->serialOk, 1);
    ExpectSameBitmap(*a, first);
    EXPECT_EQ(b->GetDimensions(), (DibSize{3, 2}));
    EXPECT_EQ(b->sensorIndex, -1);
}

TEST(DibSerialize, OtherVersionIsReportedAndReadOn) {
    CDib dib;
    MakeSensorBitmap(dib);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        dib.Serialize(ar);
        ar << int32_t{77};
        ar.Close();
    }
    std::vector<BYTE> bytes = file.Bytes();
    PutLe32(bytes.data(), 100014);
    CMemFile old(bytes);
    CArchive ar(&old, CArchive::load);
    RecordingUi ui;
    CDib back;
    back.Serialize(ar);
    int32_t marker = 0;
    ar >> marker;
    EXPECT_EQ(back.serialOk, 0);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(
        ui.Messages()[0],
        "DIB Version Conflict in Serialize. File is version 100014, \nbut I can only read version 100015");
    ExpectSameBitmap(back, dib);
    EXPECT_EQ(marker, 77);
}

TEST(DibSerialize, CutShortOrEmptyBitmapRaisesArchiveErrors) {
    CDib dib;
    MakeSensorBitmap(dib);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        dib.Serialize(ar);
        ar.Close();
    }
    RecordingUi ui;
    for (size_t keep : {size_t{3}, size_t{2000}, file.Bytes().size() - 1}) {
        std::vector<BYTE> bytes(file.Bytes().begin(), file.Bytes().begin() + static_cast<long>(keep));
        CMemFile cut(bytes);
        CArchive ar(&cut, CArchive::load);
        CDib back;
        EXPECT_THROW(back.Serialize(ar), CArchiveException) << keep;
        EXPECT_EQ(back.serialOk, 0);
    }
    CDib empty;
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    EXPECT_THROW(empty.Serialize(ar), CArchiveException) << "a bitmap without pixels cannot be stored";
    EXPECT_EQ(empty.serialOk, 0);
}

// Source pixel value 10 x row + column, rows counted from the bottom.
void MakeNumbered(CDib& dib, int width, int height) {
    dib.Create(width, height, 8);
    dib.CreateSection();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            test::SetPixel(dib, x, y, static_cast<uint8_t>(10 * y + x));
}

TEST(DibStretch, BlitKeepsTheImageUprightAndOrsForSrcPaint) {
    CDib src;
    MakeNumbered(src, 4, 4);
    CDib dest;
    test::MakeMask(dest, 2, 2, 0);
    StretchBlit(dest, {0, 0, 2, 2, 1, 1, 2, 2}, src, kSrcCopy);
    EXPECT_EQ(dest.GetPixel(0, 1), 21) << "top of the source rectangle on the top row";
    EXPECT_EQ(dest.GetPixel(1, 1), 22);
    EXPECT_EQ(dest.GetPixel(0, 0), 11);
    EXPECT_EQ(dest.GetPixel(1, 0), 12);
    test::MakeMask(dest, 2, 2, 0x40);
    StretchBlit(dest, {0, 0, 2, 2, 0, 0, 2, 2}, src, kSrcPaint);
    EXPECT_EQ(dest.GetPixel(1, 1), 0x40 | 11);
}

TEST(DibStretch, ScalesRecreatesAndReportsSameSize) {
    CDib src;
    MakeNumbered(src, 2, 2);
    CDib dib;
    dib.StretchFrom(&src, 2.0, kSrcCopy);
    EXPECT_EQ(dib.GetDimensions(), (DibSize{4, 4}));
    EXPECT_EQ(dib.GetPixel(0, 0), 0);
    EXPECT_EQ(dib.GetPixel(1, 1), 0);
    EXPECT_EQ(dib.GetPixel(3, 0), 1);
    EXPECT_EQ(dib.GetPixel(0, 3), 10);
    EXPECT_EQ(dib.GetPixel(3, 2), 11);
    EXPECT_EQ(dib.sameSizeHit, 0);
    EXPECT_TRUE(dib.HasPalette());

    CDib::SetFastZoomMode(false);
    dib.StretchFrom(&src, 2.0, kSrcCopy);
    EXPECT_EQ(dib.sameSizeHit, 1);
    dib.Empty();
    CDib::SetFastZoomMode(true);
    dib.StretchFrom(&src, 2.0, kSrcCopy);
    dib.StretchFrom(&src, 2.0, kSrcCopy);
    EXPECT_EQ(dib.sameSizeHit, 0);
    CDib::SetFastZoomMode(false);

    CDib texture;
    texture.textureScaleX = 0.5f;
    texture.StretchFrom(&src, 0.3, kTextureStretch);
    EXPECT_EQ(texture.GetDimensions(), (DibSize{1024, 1024}));
    EXPECT_EQ(texture.Header().width, 1024);
    EXPECT_EQ(texture.textureScaleX, 1.0f);
    EXPECT_EQ(texture.GetPixel(1023, 1023), 11);

    CDib none;
    none.StretchFrom(&src, 0.0, kSrcCopy);
    EXPECT_FALSE(none.HasHeader()) << "a zero scale leaves the bitmap empty";
    none.StretchFrom(nullptr, 1.0, kSrcCopy);
    EXPECT_FALSE(none.HasHeader());
}

class RecordingSurface final : public DibSurface {
public:
    void StretchBits(const CDib&, const DibBlit& blit, uint32_t rop) override {
        blits.push_back(blit);
        rops.push_back(rop);
    }
    std::vector<DibBlit> blits;
    std::vector<uint32_t> rops;
};

TEST(DibDraw, DrawUsesTheDrawSizeFromTheTopOfTheBitmap) {
    RecordingSurface surface;
    CDib empty;
    EXPECT_EQ(empty.Draw(&surface, 0, 0), 0);
    CDib dib(10, 8, 8);
    dib.drawSize = {6, 5};
    EXPECT_EQ(dib.Draw(&surface, 3, 4), 1);
    EXPECT_EQ(dib.DrawStretched(&surface, 1, 2, 30, 40), 1);
    ASSERT_EQ(surface.blits.size(), 2u);
    EXPECT_EQ(surface.blits[0], (DibBlit{3, 4, 6, 5, 0, 3, 6, 5}));
    EXPECT_EQ(surface.blits[1], (DibBlit{1, 2, 30, 40, 0, 3, 6, 5}));
    EXPECT_EQ(surface.rops[0], kSrcCopy);
}

TEST(DibDraw, RegionArithmeticAndRedraw) {
    CDib src;
    MakeNumbered(src, 10, 8);
    CDib display;
    display.StretchFrom(&src, 2.0, kSrcCopy);
    const DibBlit blit = display.RegionBlit(src, 2, 1, 6, 5);
    // x1 2, y1 8-1-5 = 2, x2 6, y2 8-1-1 = 6, w 3, h 3, scale 2.
    EXPECT_EQ(blit, (DibBlit{6, 6, 6, 6, 3, 3, 3, 3}));
    display.Fill(0);
    display.DrawRegion(&src, 2, 1, 6, 5);
    // Destination rows 6..11 from the top are bitmap rows 9..4; the top one shows source row 5.
    EXPECT_EQ(display.GetPixel(6, 9), 53);
    EXPECT_EQ(display.GetPixel(11, 4), 35);
    EXPECT_EQ(display.GetPixel(5, 9), 0) << "outside the region nothing changes";
    CDib empty;
    display.DrawRegion(&empty, 2, 1, 6, 5);
    EXPECT_EQ(display.GetPixel(6, 9), 53);
}

// Every way of writing the pixels gives the bitmap another stamp, also one taken from a callback while
// the write runs; reading leaves the stamp as it was.
TEST(DibStamp, EveryWriteChangesTheStampAndReadingKeepsIt) {
    CDib other;
    test::MakeMask(other, 32, 32, 5);
    const std::vector<uint8_t> bmp = BmpBytes(other);
    Image8 patch(4, 4);
    Image16 samples(4, 4);
    struct Case {
        const char* name;
        bool writes;
        std::function<void(CDib&)> use;
    };
    const Case cases[] = {
        {"writable rows taken", true, [](CDib& d) { d.Bits()[0] = 1; }},
        {"emptied", true, [](CDib& d) { d.Empty(); }},
        {"made again", true, [](CDib& d) { d.Create(32, 32, 8); }},
        {"bits set", true, [&](CDib& d) { d.SetBits(std::as_const(other).Bits()); }},
        {"filled", true, [](CDib& d) { d.Fill(1); }},
        {"value replaced", true, [](CDib& d) { d.ReplaceValue(7, 6); }},
        {"and", true, [&](CDib& d) { d.AndWith(&other); }},
        {"or", true, [&](CDib& d) { d.OrWith(&other); }},
        {"merged", true, [&](CDib& d) { d.MergeFrom(&other, 9); }},
        {"flood filled", true, [](CDib& d) { d.FloodFill(3, 3, 7, CDib::kFloodFillSurface, 9); }},
        {"disk rings marked", true, [](CDib& d) { d.TestDiskRings(16, 16); }},
        {"corners rounded", true, [](CDib& d) { d.RoundCorners(2, nullptr, nullptr); }},
        {"region pasted", true, [&](CDib& d) { d.PasteImage8ToRoi(&patch, 2, 2, 7, 7); }},
        {"picture painted", true, [&](CDib& d) { d.PaintImage16ToRoi(&samples, 2, 2, 7, 7, 0, 1.0); }},
        {"region drawn", true, [&](CDib& d) { d.DrawRegion(&other, 0, 0, 10, 10); }},
        {"stretched", true, [&](CDib& d) { d.StretchFrom(&other, 1.0, kSrcCopy); }},
        {"blitted", true,
         [&](CDib& d) {
             StretchBlit(d, {0, 0, 4, 4, 0, 0, 4, 4}, other, kSrcCopy);
         }},
        {"read from a BMP", true,
         [&](CDib& d) {
             MemorySource source(bmp.data(), bmp.size());
             d.ReadBmp(source);
         }},
        {"rows read", false, [](CDib& d) { EXPECT_EQ(std::as_const(d).Bits()[0], 7); }},
        {"region copied", false, [&](CDib& d) { d.CopyRoiToImage8(&patch, 2, 2, 7, 7); }},
        {"written as a BMP", false, [](CDib& d) { BmpBytes(d); }},
        {"closest edge sought", false,
         [](CDib& d) {
             DibPoint at;
             d.FindClosestEdge(16, 16, &at);
         }},
    };
    for (const Case& c : cases) {
        CDib dib;
        test::MakeMask(dib, 32, 32, 7);
        const PixelStamp before = dib.Stamp();
        c.use(dib);
        EXPECT_EQ(dib.Stamp() != before, c.writes) << c.name;
    }

    CDib mask;
    test::MakeMask(mask, 40, 40, 255);
    struct Seen {
        CDib* mask;
        PixelStamp stamp;
    } seen{&mask, {}};
    mask.RoundCorners(
        3,
        [](void* data, int, int*) {
            auto* s = static_cast<Seen*>(data);
            s->stamp = s->mask->Stamp();
        },
        &seen);
    EXPECT_NE(mask.Stamp(), seen.stamp) << "taken while the corners were rounded";
}

// A bitmap made where another was, and written alike, does not show the other's stamp.
TEST(DibStamp, ABitmapInThePlaceOfAnotherHasAStampOfItsOwn) {
    std::optional<CDib> dib;
    dib.emplace();
    test::MakeMask(*dib, 16, 16, 3);
    const PixelStamp first = dib->Stamp();
    const CDib* place = &*dib;
    dib.reset();
    dib.emplace();
    test::MakeMask(*dib, 16, 16, 3);
    ASSERT_EQ(&*dib, place);
    EXPECT_NE(dib->Stamp(), first);
}

} // namespace
} // namespace imaging
