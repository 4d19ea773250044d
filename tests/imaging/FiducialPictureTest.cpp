#include "ImagingTestSupport.h"

#include "imaging/ByteStream.h"
#include "imaging/Dib.h"
#include "imaging/FeducialInfo.h"
#include "imaging/FiducialImage.h"
#include "imaging/FiducialPicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace imaging {
namespace {

using test::MakeMask;
using test::SetPixel;

constexpr int kBitmapSide = 96;

// A thresholded fiducial whose template holds 0 and 65535, so that stretching keeps every sample:
// scattered values, or values rising from column to column, so that a large step moves only some of the
// picture's blocks of pixels across.
struct Fiducial {
    explicit Fiducial(int side, int left, int top, bool rising = false)
        : record(side, side, left, top, left + side + 1, top + side + 1) {
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                record.templateImage->At(i, j) = static_cast<uint16_t>(rising ? i * 65532 / (side - 1) + j % 3
                                                                              : (i * 977 + j * 6151) % 65536);
        record.templateImage->At(0, 0) = 0;
        record.templateImage->At(1, 0) = 65535;
        record.edgeDetection = 0;
        record.thresholdOn = 1;
        record.displayOffset = 20000;
        record.displayGain = 0.003;
        record.Process();
    }
    void Step(int level) {
        record.thresholdLevel = level;
        record.Reprocess();
    }
    CFeducialInfo record;
};

// Paints the record with picture and tells how the bitmap then differs from a copy of it taken before,
// with the record's work image painted whole into it.
std::string PaintAndCompare(FiducialPicture& picture, CDib& bitmap, const CFeducialInfo& record) {
    const int width = bitmap.Header().width;
    const int height = bitmap.Header().height;
    CDib expected;
    MakeMask(expected, width, height, 0);
    // Read only: taking the writable rows would count as a write and force a whole paint.
    std::memcpy(expected.Bits(), std::as_const(bitmap).Bits(), bitmap.BufferSize());
    expected.PaintImage16ToRoi(record.workImage.get(), record.roiTopLeft.x, record.roiTopLeft.y,
                               record.roiBottomRight.x, record.roiBottomRight.y, record.displayOffset,
                               record.displayGain);
    picture.Paint(bitmap, record);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bitmap.GetPixel(x, y) != expected.GetPixel(x, y) && wrong++ == 0)
                first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ, " + first;
}

// Threshold steps, small and large, up and down, again to the same level, onto and off a sample's own
// value, and with negation, at places inside and partly outside the bitmap: after each the bitmap is the
// whole picture, as if painted anew.
TEST(FiducialPicture, ThresholdStepsLeaveTheWholePicture) {
    struct Place {
        int left, top;
    };
    // At (14, 30) the picture's first column is the last of a bitmap's run of 16.
    const Place places[] = {{10, 20}, {14, 30}, {-9, 70}, {80, -5}};
    for (const Place& place : places) {
        for (const auto& [negate, rising] : {std::pair{0, false}, {1, false}, {0, true}, {1, true}}) {
            Fiducial f(40, place.left, place.top, rising);
            f.record.negate = negate;
            f.record.Process();
            // The value of a sample inside the bitmap at every place: a step between it and the level
            // below moves exactly the samples of that value across.
            const int sample = f.record.stretchedImage->At(10, 10);
            const int levels[] = {30000, 30001, 30150, 29000,      29000,  65535,      0,     31000,
                                  30999, 40000, 12000, sample - 1, sample, sample - 1, sample};
            CDib bitmap;
            MakeMask(bitmap, kBitmapSide, kBitmapSide, 7);
            FiducialPicture picture;
            for (const int level : levels) {
                f.Step(level);
                EXPECT_EQ(PaintAndCompare(picture, bitmap, f.record), "")
                    << "level " << level << " at " << place.left << "," << place.top << ", negate " << negate
                    << (rising ? ", rising" : "");
            }
        }
    }
}

// Whatever changed besides the threshold since the last paint, the next step still leaves the whole
// picture: pixels of the region written by someone else (through the pixel rows or a bitmap operation),
// a new bitmap, new display levels, a region moved, the record processed again from a template whose
// picture at the old level is the same but whose samples between the levels are not, threshold
// switched off, and another record.
TEST(FiducialPicture, AnyOtherChangeLeadsToTheWholePicture) {
    struct Case {
        const char* name;
        std::function<void(Fiducial&, CDib&)> change;
    };
    const Case cases[] = {
        {"one pixel of the region written over",
         [](Fiducial&, CDib& bitmap) { SetPixel(bitmap, 30, 40, 3); }},
        {"the bitmap filled",
         [](Fiducial&, CDib& bitmap) { std::memset(bitmap.Bits(), 7, bitmap.BufferSize()); }},
        {"the bitmap made again",
         [](Fiducial&, CDib& bitmap) { MakeMask(bitmap, kBitmapSide, kBitmapSide, 7); }},
        {"the bitmap made again wider, its rows longer",
         [](Fiducial&, CDib& bitmap) { MakeMask(bitmap, kBitmapSide + 40, kBitmapSide, 7); }},
        {"the background pasted back",
         [](Fiducial& f, CDib& bitmap) {
             bitmap.PasteImage8ToRoi(f.record.background.get(), f.record.roiTopLeft.x, f.record.roiTopLeft.y,
                                     f.record.roiBottomRight.x, f.record.roiBottomRight.y);
         }},
        {"another picture painted over it",
         [](Fiducial& f, CDib& bitmap) {
             Image16 other(40, 40);
             bitmap.PaintImage16ToRoi(&other, f.record.roiTopLeft.x + 3, f.record.roiTopLeft.y + 2, 0, 0,
                                      f.record.displayOffset, f.record.displayGain);
         }},
        {"a bitmap file read into it",
         [](Fiducial&, CDib& bitmap) {
             CDib file;
             MakeMask(file, kBitmapSide, kBitmapSide, 9);
             MemorySink bytes;
             ASSERT_EQ(file.WriteBmp(bytes), 1);
             MemorySource source(bytes.Bytes().data(), bytes.Bytes().size());
             ASSERT_EQ(bitmap.ReadBmp(source), 1);
         }},
        {"another display offset", [](Fiducial& f, CDib&) { f.record.displayOffset = 25000; }},
        {"another display gain", [](Fiducial& f, CDib&) { f.record.displayGain = 0.002; }},
        {"the region moved",
         [](Fiducial& f, CDib&) {
             f.record.roiTopLeft = {14, 21};
             f.record.roiBottomRight = {14 + 41, 21 + 41};
         }},
        {"processed from a template alike at the old level",
         [](Fiducial& f, CDib&) {
             // Above both levels before, between them now: the same picture at 20000, not at 20400.
             for (int i = 2; i < 40; ++i)
                 for (int j = 0; j < 40; ++j)
                     if (f.record.templateImage->At(i, j) > 40000)
                         f.record.templateImage->At(i, j) = 20200;
             f.record.Process();
         }},
        {"negated", [](Fiducial& f, CDib&) { f.record.negate = 1; }},
        {"threshold switched off", [](Fiducial& f, CDib&) { f.record.thresholdOn = 0; }},
    };
    for (const Case& c : cases) {
        Fiducial f(40, 10, 20);
        CDib bitmap;
        MakeMask(bitmap, kBitmapSide, kBitmapSide, 7);
        FiducialPicture picture;
        f.Step(20000);
        picture.Paint(bitmap, f.record);
        f.Step(20001); // a step made from the index of the samples
        picture.Paint(bitmap, f.record);
        f.Step(20000);
        picture.Paint(bitmap, f.record);
        c.change(f, bitmap);
        f.Step(20000);
        EXPECT_EQ(PaintAndCompare(picture, bitmap, f.record), "") << c.name << ", at the same level";
        f.Step(20400); // few samples between the levels: a step made from the index
        EXPECT_EQ(PaintAndCompare(picture, bitmap, f.record), "") << c.name << ", after a step";
    }
    // Another record painted by the same picture.
    Fiducial first(40, 10, 20), second(40, 10, 20);
    second.record.templateImage->At(5, 5) = 40000;
    second.record.Process();
    CDib bitmap;
    MakeMask(bitmap, kBitmapSide, kBitmapSide, 7);
    FiducialPicture picture;
    first.Step(30000);
    picture.Paint(bitmap, first.record);
    second.Step(30000);
    EXPECT_EQ(PaintAndCompare(picture, bitmap, second.record), "") << "another record";
    second.Step(45000);
    EXPECT_EQ(PaintAndCompare(picture, bitmap, second.record), "") << "another record, after a step";
}

} // namespace
} // namespace imaging
