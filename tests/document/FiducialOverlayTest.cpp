// The records' pictures on the sensor bitmaps: painting them on, taking them off, and the document
// file writing the sensor images without them.

#include "DocumentFixture.h"
#include "document/DocumentFile.h"

#include "afx/CArchive.h"

#include <cstring>

namespace document_test {
namespace {

// A record of w x h pixels inside (left, top, right, bottom) whose processed image holds one
// sample value, shown with offset 0 and gain 0.1, and whose saved background holds another.
CFeducialInfo* Record(int left, int top, int w, int h, unsigned short sample, uint8_t background, int kind) {
    auto* info = new CFeducialInfo(w, h, left, top, left + w + 1, top + h + 1);
    info->roiType = kind;
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j) {
            info->workImage->At(i, j) = sample;
            info->background->At(i, j) = background;
        }
    info->displayOffset = 0;
    info->displayGain = 0.1;
    return info;
}

class FiducialOverlayTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CVarnoluxDoc>();
        for (int s = 0; s < document::kSensorCount; ++s)
            doc->SensorBitmaps[s]->Fill(static_cast<uint8_t>(10 + s));
    }
    uint8_t Pixel(int s, int x, int y) const { return doc->SensorBitmaps[s]->GetPixel(x, y); }

    std::unique_ptr<CVarnoluxDoc> doc;
};

TEST_F(FiducialOverlayTest, PaintAndRestoreCoverExactlyTheInteriorOfEveryRecord) {
    doc->FiducialLists[1].Add(Record(20, 30, 5, 4, 1000, 70, 0));   // grey trunc(100.5) = 100
    doc->FiducialLists[3].Add(Record(100, 150, 3, 3, 2000, 80, 1)); // defect image: 200
    doc->FiducialLists[3].Add(Record(298, 198, 4, 4, 1500, 90, 0)); // reaches past the corner

    doc->PaintFiducialImages();
    EXPECT_EQ(Pixel(1, 21, 31), 100);
    EXPECT_EQ(Pixel(1, 25, 34), 100);
    EXPECT_EQ(Pixel(1, 20, 31), 11) << "the rectangle's own column is not part of the picture";
    EXPECT_EQ(Pixel(1, 26, 31), 11);
    EXPECT_EQ(Pixel(1, 21, 30), 11);
    EXPECT_EQ(Pixel(1, 21, 35), 11);
    EXPECT_EQ(Pixel(3, 101, 151), 200);
    EXPECT_EQ(Pixel(3, 103, 153), 200);
    EXPECT_EQ(Pixel(3, 299, 199), 150);
    EXPECT_EQ(Pixel(0, 21, 31), 10) << "other sensors untouched";

    doc->RestoreFiducialBackgrounds();
    EXPECT_EQ(Pixel(1, 21, 31), 70);
    EXPECT_EQ(Pixel(1, 25, 34), 70);
    EXPECT_EQ(Pixel(1, 26, 31), 11);
    EXPECT_EQ(Pixel(3, 102, 152), 80);
    EXPECT_EQ(Pixel(3, 299, 199), 90);
}

TEST_F(FiducialOverlayTest, MissingBitmapsAndRecordsAreSkipped) {
    doc->FiducialLists[2].Add(Record(5, 5, 3, 3, 1000, 1, 0));
    doc->FiducialLists[2].Add(nullptr);
    delete doc->SensorBitmaps[2];
    doc->SensorBitmaps[2] = nullptr;
    doc->FiducialLists[0].Add(Record(5, 5, 3, 3, 1000, 1, 0));
    doc->FiducialLists[0][0]->workImage.reset();
    doc->FiducialLists[0][0]->background.reset();
    doc->PaintFiducialImages();
    doc->RestoreFiducialBackgrounds();
    EXPECT_EQ(Pixel(0, 6, 6), 10);
    doc->FiducialLists[2].RemoveAt(1);
}

TEST_F(FiducialOverlayTest, TheFileHoldsTheImagesWithoutPicturesAndTheDocumentShowsThemAfterwards) {
    doc->FiducialLists[1].Add(Record(20, 30, 5, 4, 1000, 11, 0));
    doc->PaintFiducialImages();
    const fs::path path = home / "overlay.psr";
    document::WriteDocumentFile(*doc, path.c_str());
    EXPECT_EQ(Pixel(1, 22, 32), 100) << "painted again after storing";

    // The stored bitmap has the background under the rectangle: a loaded document copies it as
    // the record's background and paints the record's picture over it.
    CVarnoluxDoc loaded;
    document::ReadDocumentFile(loaded, path.c_str());
    ASSERT_EQ(loaded.FiducialLists[1].GetSize(), 1);
    const CFeducialInfo& info = *loaded.FiducialLists[1][0];
    EXPECT_EQ(info.background->At(1, 1), 11);
    EXPECT_EQ(loaded.SensorBitmaps[1]->GetPixel(22, 32), 1)
        << "the loaded record's own pipeline image, painted with its stored levels";
    loaded.RestoreFiducialBackgrounds();
    EXPECT_EQ(loaded.SensorBitmaps[1]->GetPixel(22, 32), 11);
}

} // namespace
} // namespace document_test
