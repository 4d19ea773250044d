// Images and regions that reach the client in awkward pieces: split inside the header, inside rows and
// across them, in many tiny writes, and while a wait hook slices the receives. Every row lands byte for
// byte in its bottom-up place.
#include <cstring>
#include <string>

#include "QvtLinkFixture.h"

namespace {

class ImagePiecesTest : public QvtLinkTest {
protected:
    void TearDown() override {
        QvtLinkSetWaitHook(nullptr, nullptr);
        QvtLinkTest::TearDown();
    }

    void Trickle(size_t chunk, std::chrono::milliseconds gap) {
        qvtsim::Faults faults;
        faults.splitChunk = chunk;
        faults.splitGap = gap;
        sim->SetFaults(faults);
    }

    static int CountHook(int, int32_t waitedMs, void* context) {
        if (waitedMs >= 0) {
            ++*static_cast<int*>(context);
        }
        return 0;
    }
};

// Pixel bytes that differ from row to row and within a row, with no period that a misplaced piece could
// hide behind.
std::string Pixels(size_t bytes) {
    std::string pixels(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        pixels[i] = static_cast<char>((i * 131 + i / 251 * 7 + 3) & 0xFF);
    }
    return pixels;
}

TEST_F(ImagePiecesTest, ImageInAwkwardPiecesLandsBottomUpByteForByte) {
    struct Case {
        const char* what;
        uint32_t cols, rows, bytesPerPix;
        size_t chunk; // bytes a write, header included
        int gapMs;
        bool hook; // receives sliced by the wait hook, so that they return part of what was asked
    };
    const Case cases[] = {
        {"a write for every byte, padded rows", 5, 3, 1, 1, 1, false},
        {"pieces of 7 across 128-byte rows", 64, 16, 2, 7, 0, false},
        {"pieces of 1500 across 2000-byte rows", 1000, 40, 2, 1500, 0, false},
        {"more rows than one receive takes, padded", 3, 1500, 1, 1000, 0, false},
        {"sliced receives while rows trickle", 256, 64, 2, 517, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t rowBytes = size_t{c.cols} * c.bytesPerPix;
        const size_t stride = (rowBytes + 3) / 4 * 4;
        qvtsim::Image sent;
        sent.cols = c.cols;
        sent.rows = c.rows;
        sent.bytesPerPix = c.bytesPerPix;
        sent.pixels = Pixels(rowBytes * c.rows);
        sim->SetImage(sent);
        Trickle(c.chunk, std::chrono::milliseconds(c.gapMs));
        int hookCalls = 0;
        QvtLinkSetWaitHook(c.hook ? &CountHook : nullptr, &hookCalls);

        BITMAP* image = nullptr;
        ASSERT_EQ(QVTGetImage(&image), QVT_RESULT_OK);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->bmWidth, int32_t(c.cols));
        EXPECT_EQ(image->bmHeight, int32_t(c.rows));
        EXPECT_EQ(image->bmWidthBytes, int32_t(stride));
        const auto* bits = static_cast<const char*>(image->bmBits);
        for (size_t r = 0; r < c.rows; ++r) {
            const char* stored = bits + (c.rows - 1 - r) * stride;
            ASSERT_EQ(std::memcmp(stored, sent.pixels.data() + r * rowBytes, rowBytes), 0) << "row " << r;
        }
        QVTDeleteImage(image);
        if (c.hook) {
            EXPECT_GT(hookCalls, 0); // the receives were sliced
        }
        // The reply ended where it should: the next command is answered on the same connection.
        QvtLinkSetWaitHook(nullptr, nullptr);
        sim->SetFaults({});
        EXPECT_EQ(QVTArm(), QVT_RESULT_OK);
    }
    EXPECT_EQ(sim->Connections(), 1u);
}

TEST_F(ImagePiecesTest, RegionInAwkwardPiecesLandsBottomUpByteForByte) {
    Trickle(11, 0ms);
    QvtRoi roi{};
    roi.Sensor = 2;
    roi.OffsetX = 17;
    roi.OffsetY = 23;
    roi.DimW = 101;
    roi.DimH = 37;
    roi.BitsPerPix = 12;
    ASSERT_EQ(QVTGetImageROI(&roi), QVT_RESULT_OK);
    ASSERT_NE(roi.Pixels, nullptr);
    ASSERT_EQ(roi.BitsPerLine, 202u);
    for (uint32_t y = 0; y < roi.DimH; ++y) {
        const unsigned char* row = roi.Pixels + size_t{roi.DimH - 1 - y} * roi.BitsPerLine;
        for (uint32_t x = 0; x < roi.DimW; ++x) {
            const unsigned value = row[2 * x] | row[2 * x + 1] << 8;
            ASSERT_EQ(value, qvtsim::PatternPixel(17 + x, 23 + y, 12)) << x << "," << y;
        }
    }
    QVTDeleteImageROI(&roi);
}

} // namespace
