// Fiducials drawn and dragged in the sensor bitmap view, fetched from an embedded qvt-sim; picking and
// measuring on a box body.

#include "BoxBody.h"
#include "FiducialRegions.h"
#include "SimulatedLineTest.h"

namespace document_test {
namespace {

using document::DrawnRegion;
using document::RoiRect;

class FiducialRegionEditTest : public SimulatedLineTest {
protected:
    void SetUp() override {
        SimulatedLineTest::SetUp();
        doc->CurrentSensor = 1;
        doc->SensorBitmaps[1]->Fill(50);
    }
    // A 30 x 30 region drawn from (left, top) on the 300 x 200 image.
    static DrawnRegion Region(int left, int top) {
        auto region = document::RegionFromBand({left, top}, {left + kSide + 1, top + kSide + 1}, 300, 200);
        EXPECT_TRUE(region.has_value());
        return region.value_or(DrawnRegion{});
    }
};

TEST_F(FiducialRegionEditTest, DrawnRegionIsFetchedProcessedAndKept) {
    doc->BitmapCadOverlay = 1;
    sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(ColumnEdge(12)));
    CFeducialInfo* record = doc->AddFiducialRegion(Region(40, 100));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(doc->FiducialLists[1].GetSize(), 1);
    EXPECT_EQ(doc->FiducialLists[1][0], record);
    EXPECT_EQ(doc->FiducialIndex(1, record), 0);
    EXPECT_EQ(doc->FiducialIndex(0, record), -1);
    EXPECT_EQ(record->roiTopLeft, (imaging::DibPoint{40, 100}));
    EXPECT_EQ(record->roiBottomRight, (imaging::DibPoint{71, 131}));
    EXPECT_EQ(record->roiSize, (imaging::DibSize{kSide, kSide}));
    EXPECT_EQ(record->sensor, 1);
    EXPECT_EQ(record->result, 11.0);
    EXPECT_EQ(record->background->At(0, 0), 50) << "the pixels under the region are kept";
    EXPECT_EQ(doc->BitmapCadOverlay, 0);
    EXPECT_EQ(doc->CadOverlayStale, 1);

    // The inspection system was asked for the region's inside, rows counted from the top.
    const auto request = sim.LastRoiRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->sensor, 1u);
    EXPECT_EQ(request->offsetX, 41u);
    EXPECT_EQ(request->offsetY, static_cast<uint32_t>(200 - 131 + 1));
    EXPECT_EQ(request->dimW, static_cast<uint32_t>(kSide));
    EXPECT_EQ(request->dimH, static_cast<uint32_t>(kSide));
    EXPECT_EQ(QVTIsConnected(), 0);
}

TEST_F(FiducialRegionEditTest, FailedFetchKeepsNothingAndSaysSo) {
    sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Error({"ERROR", "no image"}));
    EXPECT_EQ(doc->AddFiducialRegion(Region(40, 100)), nullptr);
    EXPECT_EQ(doc->FiducialLists[1].GetSize(), 0);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Could not get ROI image from QVT"}));
    EXPECT_EQ(doc->SensorBitmaps[1]->GetPixel(50, 110), 50);
}

TEST_F(FiducialRegionEditTest, DragLiftsMovesAndPlacesTheFiducial) {
    sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(ColumnEdge(12)));
    CFeducialInfo* record = doc->AddFiducialRegion(Region(40, 100));
    ASSERT_NE(record, nullptr);
    EXPECT_NE(doc->SensorBitmaps[1]->GetPixel(45, 110), 50) << "its processed image is painted";
    record->offsetTriggerError = 1;
    record->setPointCurrent = 1;
    doc->Certified = 1;

    doc->LiftFiducial(record);
    EXPECT_EQ(doc->SensorBitmaps[1]->GetPixel(45, 110), 50);
    doc->SensorBitmaps[1]->Fill(80); // the image under the new place, which placing must keep
    doc->MoveFiducial(
        record, document::DraggedRoi({record->roiTopLeft, record->roiBottomRight}, 400, 0, 1.0, 300, 200));
    EXPECT_EQ(record->roiTopLeft, (imaging::DibPoint{269, 100}));
    EXPECT_EQ(record->roiBottomRight, (imaging::DibPoint{300, 131}));
    sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(ColumnEdge(20)));
    doc->PlaceFiducial(record);
    EXPECT_EQ(record->result, 19.0);
    EXPECT_EQ(record->background->At(0, 0), 80);
    doc->LiftFiducial(record);
    EXPECT_EQ(doc->SensorBitmaps[1]->GetPixel(280, 110), 80) << "not the pixels of its old place";
    EXPECT_EQ(record->setPointCurrent, 0);
    EXPECT_EQ(doc->IsCertified(), 0) << "an offsetting fiducial moved";
    EXPECT_EQ(sim.LastRoiRequest()->offsetX, 270u);

    // A record that is not in the current sensor's list is left alone.
    doc->CurrentSensor = 0;
    doc->MoveFiducial(record, {{0, 0}, {31, 31}});
    EXPECT_EQ(record->roiTopLeft.x, 269);
}

// The box from (0, -60, 0) to (100, 0, 40); at the reset calibration with offsets (10, 50) its y = 0 face
// covers columns 10 .. 110 and bitmap rows 150 .. 190 of the 300 x 200 image.
class PickOnBoxTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CVarnoluxDoc>();
        const double min[3] = {0.0, -60.0, 0.0};
        const double max[3] = {100.0, 0.0, 40.0};
        const fs::path raw = home / "box.raw";
        std::ofstream(raw, std::ios::binary) << BoxMeshRaw(min, max);
        doc->ReadRawFile(raw.string().c_str());
        ASSERT_NE(doc->OctreeRoots[0], nullptr);
        doc->xOffset = 10;
        doc->yOffset = 50;
    }
    std::unique_ptr<CVarnoluxDoc> doc;
};

TEST_F(PickOnBoxTest, PickKeepsThePointAndAMissClearsIt) {
    doc->ReferencePoint = IwVector3d(5.0, 0.0, 0.0);
    EXPECT_EQ(doc->PickPixel(60, 170), 1);
    EXPECT_EQ(doc->PickedPointValid, 1);
    EXPECT_EQ(doc->PickedPixel[0], 60);
    EXPECT_EQ(doc->PickedPixel[1], 170);
    EXPECT_NEAR(doc->PickedPoint.x, 50.0, 1e-3);
    EXPECT_NEAR(doc->PickedPoint.z, 20.0, 1e-3);
    const auto lines = LogLines(*doc);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().rfind("X :  45.0", 0), 0u) << lines.back();

    EXPECT_EQ(doc->PickPixel(250, 20), 0);
    EXPECT_EQ(doc->PickedPointValid, 0);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0].rfind("The point you selected missed the CAD data.", 0), 0u);
}

TEST_F(PickOnBoxTest, MeasureOnTheBodyOrSayWhyNot) {
    EXPECT_EQ(doc->MeasureOnBody(document::MeasureBand({20, 170}, {50, 170}, 300, 200)), 1);
    EXPECT_NEAR(doc->MeasureStart.DistanceBetween(doc->MeasureEnd), 30.0, 1e-3);
    EXPECT_NE(LogLines(*doc).back().find("2D distance (in pixels):      30.00"), std::string::npos);
    EXPECT_TRUE(MessageTexts().empty());

    EXPECT_EQ(doc->MeasureOnBody(document::MeasureBand({20, 170}, {250, 170}, 300, 200)), 0);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0].rfind("Measure failed because CAD data was not found", 0), 0u);
}

TEST_F(PickOnBoxTest, PickedPointBecomesADefectOnItsPixel) {
    doc->AddPickedPointToDefects();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"No point has been selected to store"}));
    EXPECT_EQ(doc->CurrentDefects.defects.GetSize(), 0);

    ASSERT_EQ(doc->PickPixel(60, 170), 1);
    doc->DefectOffsetX = 3;
    doc->DefectOffsetY = -4;
    doc->Certified = 1;
    doc->AddPickedPointToDefects();
    ASSERT_EQ(doc->CurrentDefects.defects.GetSize(), 1);
    ASSERT_EQ(doc->CurrentDefects.step1Done, 1);
    EXPECT_EQ(doc->CurrentDefects.records[0].pixelX, 60);
    EXPECT_EQ(doc->CurrentDefects.records[0].pixelY, 170);
}

} // namespace
} // namespace document_test
