// A sensor image replaced under fiducial and defect-image records: the records' saved pixels come
// from the new image, so taking the pictures off (as every save does) restores the new image exactly,
// and a document saved and opened again holds no pixel of the old one.
#include "FetchFixture.h"

#include "document/DocumentFile.h"

#include "afx/CFile.h"
#include "imaging/GreyScale.h"

#include <functional>

namespace document_test {
namespace {

constexpr std::uint8_t kOldPixel = 77;

// The grey of a pixel at column x, row y counted from the bottom.
using Picture = std::function<std::uint8_t(int x, int y)>;

// Pixels of the bitmap that differ from the picture, with the first few named.
::testing::AssertionResult ShowsPicture(const CDib& dib, int width, int height, const Picture& picture) {
    if (dib.Width() != width || dib.Height() != height)
        return ::testing::AssertionFailure() << "the bitmap is " << dib.Width() << " x " << dib.Height();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dib.GetPixel(x, y) != picture(x, y) && ++wrong <= 3)
                first += " (" + std::to_string(x) + ", " + std::to_string(y) + ") holds " +
                         std::to_string(dib.GetPixel(x, y)) + ";";
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << first;
}

class SensorImageReplacementTest : public FetchTest {
protected:
    void SetUp() override {
        FetchTest::SetUp();
        UseOldImage();
    }
    // The old image, grey kOldPixel, on sensor 0.
    void UseOldImage() {
        doc->CurrentSensor = 0;
        doc->SensorBitmaps[0]->Fill(kOldPixel);
        // A fiducial and a defect image on the old image, their backgrounds taken from it and their
        // pictures painted over it.
        AddRecord(0, 30, 30, 10, 20);
        AddRecord(1, 21, 21, 100, 50);
        doc->PaintFiducialImages();
        ASSERT_NE(doc->SensorBitmaps[0]->GetPixel(11 + 5, 21), kOldPixel);
    }
    // The grey that sample 5 of each record's pictures shows.
    static std::uint8_t PictureGrey() { return imaging::ScaleSampleToGrey(0, 0.01, 5000); }
    void AddRecord(int kind, int width, int height, int left, int top) {
        auto* info = new CFeducialInfo(width, height, left, top, left + width + 1, top + height + 1);
        info->roiType = kind;
        info->sensor = 0;
        info->displayOffset = 0;
        info->displayGain = 0.01;
        *info->workImage = imaging::Image16(width, height);
        for (int i = 0; i < width; ++i)
            for (int j = 0; j < height; ++j)
                info->workImage->At(i, j) = static_cast<std::uint16_t>(1000 * (i % 20));
        doc->SensorBitmaps[0]->CopyRoiToImage8(info->background.get(), info->roiTopLeft.x, info->roiTopLeft.y,
                                               info->roiBottomRight.x, info->roiBottomRight.y);
        doc->FiducialLists[0].Add(info);
    }
};

TEST_F(SensorImageReplacementTest, NoPixelOfTheOldImageComesBack) {
    // Each way of replacing the image, with the picture the new image holds.
    struct Case {
        const char* name;
        std::function<bool()> replace;
        int width, height;
        Picture picture;
    };
    const Picture pattern = [](int x, int y) {
        return static_cast<std::uint8_t>(
            qvtsim::PatternPixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(239 - y), 8));
    };
    CDib blank(300, 200, 8);
    blank.CreateSection();
    const Picture ramp = [&blank](int x, int y) { return blank.GetPixel(x, y); };
    const fs::path bmp = home / "scan.bmp";
    {
        CDib image(260, 180, 8);
        image.CreateSection();
        image.MakePalette();
        image.Fill(200);
        CFile file(bmp.c_str(), CFile::modeCreate | CFile::modeWrite);
        ASSERT_EQ(image.WriteBmp(&file), 1);
    }
    const Case cases[] = {
        {"image from the inspection system",
         [this] {
             sim.SetImage(qvtsim::PatternImage(320, 240, 1));
             return doc->GetQvtSensorImage() == 1;
         },
         320, 240, pattern},
        {"bitmap file read",
         [this, &bmp] {
             ui->ChooseFileNext(CString(bmp.c_str()));
             return doc->ReadSensorBmp();
         },
         260, 180, [](int, int) { return std::uint8_t{200}; }},
        {"image deleted",
         [this] {
             doc->DeleteCurrentSensorImage();
             return true;
         },
         300, 200, ramp},
    };
    ASSERT_NE(PictureGrey(), kOldPixel);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            Restart();
            UseOldImage();
        }
        first = false;
        ASSERT_TRUE(c.replace());
        const CDib& image = *doc->SensorBitmaps[0];
        // The records' pictures are on the new image at once.
        EXPECT_EQ(image.GetPixel(11 + 5, 21), PictureGrey()) << "the fiducial's";
        EXPECT_EQ(image.GetPixel(101 + 5, 51), PictureGrey()) << "the defect image's";

        // Taking the pictures off shows the new image alone.
        doc->RestoreFiducialBackgrounds();
        EXPECT_TRUE(ShowsPicture(image, c.width, c.height, c.picture));
        doc->PaintFiducialImages();

        // Saved and opened again: the stored image is the new one, under the pictures as well.
        const fs::path psr = home / "replaced.psr";
        document::WriteDocumentFile(*doc, psr.c_str());
        EXPECT_EQ(image.GetPixel(11 + 5, 21), PictureGrey()) << "the pictures are back after the save";
        CVarnoluxDoc reopened;
        document::ReadDocumentFile(reopened, psr.c_str());
        ASSERT_EQ(reopened.FiducialLists[0].GetSize(), 2);
        reopened.RestoreFiducialBackgrounds();
        EXPECT_TRUE(ShowsPicture(*reopened.SensorBitmaps[0], c.width, c.height, c.picture));
    }
}

} // namespace
} // namespace document_test
