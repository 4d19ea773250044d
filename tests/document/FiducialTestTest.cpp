// The fiducial test: regions served by an embedded qvt-sim on an ephemeral port, with images whose
// edge position is known, and the arithmetic of bounds and rounding.

#include "FiducialRegions.h"
#include "SimulatedLineTest.h"
#include "support/CommaDecimalLocale.h"

#include "document/FiducialCheck.h"
#include "document/LineConnection.h"
#include "imaging/GreyScale.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"

#include <regex>

namespace document_test {
namespace {

using document::FiducialWithinBounds;
using document::RoundHalfAwayFromZero;

struct Fiducial {
    int left = 10, top = 20;
    int vertical = 0;
    int validate = 1;
    int offset = 0;
    double setPoint = -1.0;
    int kind = 0;
};

class TestFiducialsTest : public SimulatedLineTest {
protected:
    void SetUp() override {
        SimulatedLineTest::SetUp();
        for (int s = 0; s < document::kSensorCount; ++s)
            doc->SensorBitmaps[s]->Fill(50);
        logMark = LogLines(*doc).size();
    }

    CFeducialInfo* Add(int sensor, const Fiducial& f) {
        auto* info = new CFeducialInfo(kSide, kSide, f.left, f.top, f.left + kSide + 1, f.top + kSide + 1);
        info->sensor = sensor + 4;
        info->direction = f.vertical;
        info->activeValidation = f.validate;
        info->offsetTriggerError = f.offset;
        info->referenceResult = f.setPoint;
        info->roiType = f.kind;
        info->displayOffset = 0;
        info->displayGain = 0.001;
        doc->FiducialLists[sensor].Add(info);
        return info;
    }
    void Serve(const std::string& reply) {
        sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(reply));
    }
    std::vector<std::string> NewLogLines() const {
        auto lines = LogLines(*doc);
        return {lines.begin() + static_cast<long>(logMark), lines.end()};
    }
    size_t RoiRequests() const {
        size_t n = 0;
        for (qvtsim::Command c : sim.Requests())
            n += c == qvtsim::Command::GetImageROI;
        return n;
    }

    size_t logMark = 0;
};

TEST_F(TestFiducialsTest, WithoutRecordsNothingIsFetchedLoggedOrRedrawn) {
    doc->FiducialAdjustX = 5;
    doc->FiducialAdjustY = -5;
    EXPECT_EQ(doc->TestFiducials(FALSE), -1);
    EXPECT_EQ(doc->FiducialAdjustX, 0);
    EXPECT_EQ(doc->FiducialAdjustY, 0);
    EXPECT_TRUE(NewLogLines().empty());
    EXPECT_EQ(bitmapView.invalidated, 0);
    EXPECT_EQ(sim.Connections(), 0u);
}

// The result lines read the same in every locale.
class TestFiducialsInLocale : public test_support::InLocale<TestFiducialsTest> {};
VARNOLUX_IN_BOTH_LOCALES(TestFiducialsInLocale);

TEST_P(TestFiducialsInLocale, UnvalidatedFiducialsAreFetchedLoggedAndPaintedButNotCounted) {
    CFeducialInfo* first = Add(0, {.left = 10, .top = 20, .validate = 0, .offset = 1, .setPoint = 100.0});
    CFeducialInfo* defectImage = Add(2, {.left = 200, .top = 100, .kind = 1});
    defectImage->workImage->At(0, 0) = 60000;
    CFeducialInfo* second = Add(2, {.left = 60, .top = 150, .validate = 0});
    Serve(ColumnEdge(15));
    Serve(Flat());

    EXPECT_EQ(doc->TestFiducials(FALSE), -1);
    EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"Sensor 0 Fiducial 0 Result 14.00",
                                                       "Sensor 2 Fiducial 1 Result 0.00"}));
    EXPECT_EQ(doc->FiducialAdjustX, 0);
    EXPECT_EQ(doc->FiducialAdjustY, 0);
    EXPECT_EQ(first->result, 14.0);
    EXPECT_EQ(second->result, 0.0);
    EXPECT_EQ(first->referenceResult, 100.0) << "no reference without the option";
    EXPECT_EQ(RoiRequests(), 2u) << "the defect image is not fetched";
    EXPECT_EQ(bitmapView.invalidated, 1);
    EXPECT_EQ(QVTIsConnected(), 0) << "each connection the fetch opened is closed again";

    // The last region asked for: bitmap rows from the bottom become rows from the top (H - row).
    const auto request = sim.LastRoiRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->sensor, 6u);
    EXPECT_EQ(request->offsetX, 61u);
    EXPECT_EQ(request->offsetY, static_cast<uint32_t>(200 - (150 + kSide + 1) + 1));
    EXPECT_EQ(request->dimW, static_cast<uint32_t>(kSide));
    EXPECT_EQ(request->dimH, static_cast<uint32_t>(kSide));

    // Both fiducials' processed images are on their bitmaps, the defect image is not.
    const CDib& bitmap0 = *doc->SensorBitmaps[0];
    for (int i = 0; i < kSide; ++i)
        EXPECT_EQ(bitmap0.GetPixel(11 + i, 21 + 5),
                  imaging::ScaleSampleToGrey(0, 0.001, first->workImage->At(i, 5)));
    EXPECT_EQ(bitmap0.GetPixel(11 + 14, 26), 66) << "the edge, stretched to 65535";
    EXPECT_EQ(bitmap0.GetPixel(11, 26), 1);
    EXPECT_EQ(doc->SensorBitmaps[2]->GetPixel(61, 151), 1);
    EXPECT_EQ(doc->SensorBitmaps[2]->GetPixel(201, 101), 50);
}

TEST_F(TestFiducialsTest, OutcomeFollowsTheBoundsOfEveryValidatedFiducial) {
    // Result 14 (edge at 15) on a 30-wide image passes; the bounds use the record's RoiWidth and
    // RoiHeight, inclusive: 14 passes with RoiWidth 18 (bound 14) and fails with 17.
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::vector<int> roiWidths;
        int vertical;
        int expected;
    };
    const Case cases[] = {
        {"edge inside", {ColumnEdge(15)}, {kSide}, 0, 1},
        {"upper bound included", {ColumnEdge(15)}, {18}, 0, 1},
        {"upper bound passed", {ColumnEdge(15)}, {17}, 0, 0},
        {"vertical uses RoiHeight", {RowEdge(15)}, {18}, 1, 1},
        {"vertical past RoiHeight", {RowEdge(16)}, {18}, 1, 0},
        {"no edge found", {Flat()}, {kSide}, 0, 0},
        {"one fails, one passes", {Flat(), ColumnEdge(15)}, {kSide, kSide}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& list : doc->FiducialLists) {
            for (CFeducialInfo* info : list)
                delete info;
            list.RemoveAll();
        }
        for (size_t k = 0; k < c.replies.size(); ++k) {
            CFeducialInfo* info = Add(1, {.left = 10 + 40 * static_cast<int>(k), .vertical = c.vertical});
            info->roiSize = c.vertical ? imaging::DibSize{kSide, c.roiWidths[k]}
                                       : imaging::DibSize{c.roiWidths[k], kSide};
            Serve(c.replies[k]);
        }
        EXPECT_EQ(doc->TestFiducials(FALSE), c.expected);
    }
    EXPECT_EQ(NewLogLines().back(), "Sensor 1 Fiducial 1 Result 14.00");
    EXPECT_EQ(doc->FiducialLists[1][0]->result, 0.0);
}

TEST_F(TestFiducialsTest, MeanShiftOfPassingOffsetFiducialsBecomesTheAdjustments) {
    ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
    // Results: 14 and 9 across, 19 down; set points 1.0, 2.0 and 3.0 above them.
    Add(0, {.left = 10, .offset = 1, .setPoint = 15.0});
    Add(0, {.left = 50, .offset = 0, .setPoint = 50.0});                // validated, not offsetting
    Add(1, {.left = 10, .validate = 0, .offset = 1, .setPoint = 80.0}); // not validated
    Add(3, {.left = 10, .offset = 1, .setPoint = 11.0});
    Add(3, {.left = 50, .vertical = 1, .offset = 1, .setPoint = 22.0});
    Add(3, {.left = 90, .offset = 1, .setPoint = 80.0})->activeValidation = 1; // fails: no edge
    for (const std::string& reply :
         {ColumnEdge(15), ColumnEdge(15), ColumnEdge(15), ColumnEdge(10), RowEdge(20), Flat()})
        Serve(reply);

    EXPECT_EQ(doc->TestFiducials(FALSE), 0);
    EXPECT_EQ(doc->FiducialAdjustX, 2) << "mean 1.5 rounded away from zero";
    EXPECT_EQ(doc->FiducialAdjustY, 3);
    const auto lines = NewLogLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], "Sensor 3 Fiducial 1 Result 19.00");
    EXPECT_EQ(lines[6], "Defect X offset adjustment = -2");
    EXPECT_EQ(lines[7], "Defect Y offset adjustment = 3");
    EXPECT_EQ(QVTIsConnected(), 1) << "a standing connection stays open";
}

TEST_F(TestFiducialsTest, NegativeShiftRoundsAwayFromZeroAndIsLoggedAsPositive) {
    Add(2, {.offset = 1, .setPoint = 11.5}); // result 14: shift -2.5
    Serve(ColumnEdge(15));
    EXPECT_EQ(doc->TestFiducials(FALSE), 1);
    EXPECT_EQ(doc->FiducialAdjustX, -3);
    EXPECT_EQ(doc->FiducialAdjustY, 0);
    EXPECT_EQ(NewLogLines().back(), "Defect X offset adjustment = 3");
}

TEST_F(TestFiducialsTest, ReferenceOptionTakesEveryResultAsItsSetPoint) {
    CFeducialInfo* a = Add(0, {.offset = 1, .setPoint = 3.0});
    CFeducialInfo* b = Add(1, {.validate = 0, .setPoint = 3.0});
    CFeducialInfo* image = Add(1, {.left = 100, .kind = 1});
    image->referenceResult = 7.0;
    Serve(ColumnEdge(15));
    Serve(ColumnEdge(12));
    EXPECT_EQ(doc->TestFiducials(TRUE), 1);
    EXPECT_EQ(a->referenceResult, 14.0);
    EXPECT_EQ(a->setPointCurrent, 1);
    EXPECT_EQ(b->referenceResult, 11.0);
    EXPECT_EQ(b->setPointCurrent, 1);
    EXPECT_EQ(image->referenceResult, 7.0);
    EXPECT_EQ(image->setPointCurrent, 0);
    EXPECT_EQ(doc->FiducialAdjustX, 0);
    EXPECT_EQ(NewLogLines().back(), "Defect X offset adjustment = 0");
}

// A region the inspection system does not deliver fails neither the fiducial nor the scan: the record's
// previous image is processed again, its result counts as before, and the failed fetch is logged. A
// reference is taken only from a region of the scan.
TEST_F(TestFiducialsTest, ARegionThatCannotBeFetchedIsProcessedFromItsPreviousImage) {
    CFeducialInfo* info = Add(1, {.offset = 1, .setPoint = 15.0});
    Serve(ColumnEdge(15));
    ASSERT_EQ(doc->TestFiducials(FALSE), 1);
    ASSERT_EQ(info->result, 14.0);
    const imaging::Image16 processed = *info->workImage;
    doc->SensorBitmaps[1]->Fill(50);

    const std::string failure =
        "***** Error: The region of sensor 1 fiducial 0 could not be fetched from QVT.  "
        "Its previous image is processed again. *****";
    for (BOOL setReference : {FALSE, TRUE}) {
        SCOPED_TRACE(setReference);
        sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Error({"No image"}));
        info->result = -1.0;
        logMark = LogLines(*doc).size();
        EXPECT_EQ(doc->TestFiducials(setReference), 1);
        EXPECT_EQ(info->result, 14.0);
        EXPECT_EQ(info->workImage->columns, processed.columns);
        EXPECT_EQ(info->referenceResult, 15.0);
        EXPECT_EQ(info->setPointCurrent, 0);
        EXPECT_EQ(doc->FiducialAdjustX, 1) << "the kept set point against the previous image's result";
        EXPECT_EQ(NewLogLines(), (std::vector<std::string>{failure, "Sensor 1 Fiducial 0 Result 14.00",
                                                           "Defect X offset adjustment = -1"}));
        // The previous image is painted again.
        EXPECT_EQ(doc->SensorBitmaps[1]->GetPixel(11 + 14, 26),
                  imaging::ScaleSampleToGrey(0, 0.001, processed.At(14, 5)));
    }
}

// Each fiducial's rectangle is converted and clamped with the image of its own sensor, not with the
// image shown now: a fiducial near the edge of a larger image is fetched whole.
TEST_F(TestFiducialsTest, EachFiducialIsClampedWithItsOwnSensorImage) {
    delete doc->SensorBitmaps[1];
    doc->SensorBitmaps[1] = new CDib(600, 400, 8);
    doc->SensorBitmaps[1]->CreateSection();
    doc->CurrentSensor = 0; // 300 x 200
    CFeducialInfo* info = Add(1, {.left = 540, .top = 350});
    Serve(ColumnEdge(15));
    EXPECT_EQ(doc->TestFiducials(FALSE), 1);
    const auto request = sim.LastRoiRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->offsetX, 541u);
    EXPECT_EQ(request->offsetY, static_cast<uint32_t>(400 - (350 + kSide + 1) + 1));
    EXPECT_EQ(request->dimW, static_cast<uint32_t>(kSide));
    EXPECT_EQ(request->dimH, static_cast<uint32_t>(kSide));
    EXPECT_EQ(info->result, 14.0);
}

TEST_F(TestFiducialsTest, ARegionPastTheImageBorderIsRefusedAndItsPreviousImageProcessed) {
    // The rectangle reaches past the right border: the request is clamped and the smaller region
    // cannot fill the record's image, which keeps its previous (here blank) samples.
    CFeducialInfo* info = Add(0, {.left = 285});
    EXPECT_EQ(doc->TestFiducials(FALSE), 0);
    const auto request = sim.LastRoiRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->offsetX, 286u);
    EXPECT_EQ(request->dimW, 14u);
    EXPECT_EQ(info->result, 0.0);
    EXPECT_EQ(NewLogLines(),
              (std::vector<std::string>{"***** Error: The region of sensor 0 fiducial 0 could not "
                                        "be fetched from QVT.  Its previous image is processed "
                                        "again. *****",
                                        "Sensor 0 Fiducial 0 Result 0.00"}));
}

TEST(FiducialCheck, BoundsAreInclusiveAndFollowTheDirection) {
    struct Case {
        double result;
        int width, height, vertical;
        bool pass;
    };
    const Case cases[] = {
        {4.0, 40, 10, 0, true},    {36.0, 40, 10, 0, true},  {3.99, 40, 10, 0, false},
        {36.01, 40, 10, 0, false}, {-1.0, 40, 10, 0, false}, {6.0, 40, 10, 1, true},
        {6.01, 40, 10, 1, false},  {36.0, 40, 10, 1, false}, {4.0, 7, 40, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FiducialWithinBounds(c.result, c.width, c.height, c.vertical), c.pass)
            << c.result << " in " << c.width << " x " << c.height << " vertical " << c.vertical;
}

TEST(FiducialCheck, RoundingIsHalfAwayFromZero) {
    const std::pair<double, int> cases[] = {{1.5, 2},         {-2.5, -3},          {0.4, 0},
                                            {-0.4, 0},        {2.49, 2},           {-1.5, -2},
                                            {0.0, 0},         {1e300, 2147483647}, {-1e300, -2147483647},
                                            {std::nan(""), 0}};
    for (auto [m, expected] : cases)
        EXPECT_EQ(RoundHalfAwayFromZero(m), expected) << m;
}

} // namespace
} // namespace document_test
