// The defect-image fetch against qvt-sim: one record per sensor for every tool-area defect, its
// square clamped at the border, the region requested, the saved background, and failures.
#include "FetchFixture.h"

#include "imaging/FiducialImage.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace document_test {
namespace {

using qvtsim::Command;
using qvtsim::Reply;

// Grey value of sensor s at bitmap column x, row y (from the bottom) before any image is painted.
uint8_t Original(int s, int x, int y) {
    return static_cast<uint8_t>(1 + (x * 3 + y * 5 + s * 17) % 250);
}

struct Region {
    unsigned sensor, x, y, w, h;
    bool operator==(const Region&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Region& r) {
    return out << "{sensor " << r.sensor << " at " << r.x << "," << r.y << " size " << r.w << "x" << r.h
               << "}";
}

// The region requests the simulator received, in order.
std::vector<Region> RegionRequests(const qvtsim::Simulator& sim) {
    std::vector<Region> out;
    const auto lines = sim.RequestLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "GetImageROI\r\n" || i + 5 >= lines.size())
            continue;
        Region r{};
        std::sscanf(lines[i + 1].c_str(), "Sensor:  %u", &r.sensor);
        std::sscanf(lines[i + 2].c_str(), "OffsetX:  %u", &r.x);
        std::sscanf(lines[i + 3].c_str(), "OffsetY:  %u", &r.y);
        std::sscanf(lines[i + 4].c_str(), "DimW:  %u", &r.w);
        std::sscanf(lines[i + 5].c_str(), "DimH:  %u", &r.h);
        out.push_back(r);
    }
    return out;
}

class DefectImageFetchTest : public FetchTest {
protected:
    void SetUp() override {
        FetchTest::SetUp();
        PrepareDocument();
    }
    void TearDown() override {
        FreeRecords();
        FetchTest::TearDown();
    }
    void PrepareDocument() {
        for (int s = 0; s < document::kSensorCount; ++s) {
            auto* dib = new CDib(640, 480, 8);
            dib->CreateSection();
            dib->MakePalette();
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    dib->Bits()[y * dib->RowStride() + x] = Original(s, x, y);
            delete doc->SensorBitmaps[static_cast<size_t>(s)];
            doc->SensorBitmaps[static_cast<size_t>(s)] = dib;
        }
        doc->CurrentSensor = 1;
        doc->FiducialAdjustX = 2;
        doc->FiducialAdjustY = 3;
    }
    // Step 1's results for defects of these classes at these pixels.
    void SetDefects(const std::vector<std::tuple<int, int, int>>& defects) {
        FreeRecords();
        auto* records =
            static_cast<DefectProcessRecord*>(std::calloc(defects.size(), sizeof(DefectProcessRecord)));
        for (size_t i = 0; i < defects.size(); ++i) {
            auto [defectClass, x, y] = defects[i];
            records[i].defectClass = defectClass;
            records[i].pixelX = x;
            records[i].pixelY = y;
            doc->CurrentDefects.defects.Add(std::calloc(1, sizeof(QvtDefectRecord)));
        }
        doc->CurrentDefects.records = records;
        doc->CurrentDefects.step1Done = 1;
    }
    void FreeRecords() {
        if (!doc)
            return;
        std::free(doc->CurrentDefects.records);
        doc->CurrentDefects.records = nullptr;
        for (void* d : doc->CurrentDefects.defects)
            std::free(d);
        doc->CurrentDefects.defects.RemoveAll();
    }
    bool BitmapsAsOriginally() const {
        for (int s = 0; s < document::kSensorCount; ++s)
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    if (doc->SensorBitmaps[static_cast<size_t>(s)]->GetPixel(x, y) != Original(s, x, y))
                        return false;
        return true;
    }
};

TEST_F(DefectImageFetchTest, ToolAreaDefectsGetOneRecordPerSensor) {
    SetDefects({{3, 5, 300}, {1, 100, 100}, {2, 200, 200}, {3, 320, 240}});
    auto* fiducial = new CFeducialInfo(10, 10, 50, 50, 61, 61);
    doc->SensorBitmaps[0]->CopyRoiToImage8(fiducial->background.get(), 50, 50, 61, 61);
    doc->FiducialLists[0].Add(fiducial);
    const size_t mark = LogMark();

    EXPECT_EQ(doc->GetDefectImages(), 1);

    EXPECT_TRUE(LinesSince(mark).empty());
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_EQ(ui->PumpCount(), 8); // before every region request
    EXPECT_EQ(ui->WaitCursorDepth(), 0);

    // Left square corner clamped to column -1: 16 by 21 pixels; the other 21 by 21. The regions undo
    // the fiducial adjustment (2, 3) and count rows from the top.
    const Region border{0, 0, 480 - 311 + 3 + 1, 16, 21};
    const Region middle{0, 320 - 11 - 2 + 1, 480 - 251 + 3 + 1, 21, 21};
    std::vector<Region> expected;
    for (const Region& r : {border, middle})
        for (unsigned s = 0; s < 4; ++s)
            expected.push_back({s, r.x, r.y, r.w, r.h});
    EXPECT_EQ(RegionRequests(sim), expected);

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("sensor " + std::to_string(s));
        const auto& list = doc->FiducialLists[static_cast<size_t>(s)];
        const int first = s == 0 ? 1 : 0;
        ASSERT_EQ(list.GetSize(), first + 2);
        if (s == 0) {
            EXPECT_EQ(list[0], fiducial);
        }
        const struct {
            imaging::DibPoint a, b;
            imaging::DibSize size;
            Region region;
        } want[2] = {{{-1, 289}, {16, 311}, {16, 21}, border}, {{309, 229}, {331, 251}, {21, 21}, middle}};
        for (int k = 0; k < 2; ++k) {
            const CFeducialInfo* record = list[first + k];
            EXPECT_EQ(record->roiType, 1);
            EXPECT_EQ(record->sensor, s);
            EXPECT_EQ(record->offsetTriggerError, 1);
            EXPECT_EQ(record->roiTopLeft, want[k].a);
            EXPECT_EQ(record->roiBottomRight, want[k].b);
            EXPECT_EQ(record->roiSize, want[k].size);
            EXPECT_EQ(record->templateImage->Width(), want[k].size.cx);
            EXPECT_EQ(record->templateImage->Height(), want[k].size.cy);
            // Display levels from the record's own image.
            int offset = 0;
            double gain = 0;
            record->workImage->GetDisplayLevels(&offset, &gain);
            EXPECT_EQ(record->displayOffset, offset);
            EXPECT_DOUBLE_EQ(record->displayGain, gain);
            // The template holds the region the simulator was asked for.
            imaging::Image16 reference(want[k].size.cx, want[k].size.cy);
            const Region& r = want[k].region;
            ASSERT_TRUE(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()) == 0);
            ASSERT_EQ(reference.GetQvtRoiImage(static_cast<int>(r.x) - 1, static_cast<int>(r.y) - 1,
                                               static_cast<int>(r.x + r.w), static_cast<int>(r.y + r.h), s),
                      1);
            QVTClose();
            EXPECT_EQ(record->templateImage->columns, reference.columns);
            // The background holds the sensor's own pixels under the square.
            for (int i = 0; i < want[k].size.cx; ++i)
                for (int j = 0; j < want[k].size.cy; ++j)
                    ASSERT_EQ(record->background->At(i, j),
                              Original(s, want[k].a.x + 1 + i, want[k].a.y + 1 + j))
                        << i << "," << j;
        }
    }
    // The images are painted on the bitmaps; taking them off restores every pixel.
    EXPECT_FALSE(BitmapsAsOriginally());
    doc->RestoreFiducialBackgrounds();
    EXPECT_TRUE(BitmapsAsOriginally());
}

// The squares are placed on the image step 1 classified against, the one the masks were made from,
// whichever sensor is shown.
TEST_F(DefectImageFetchTest, SquaresFollowTheMasksImageWhateverSensorIsShown) {
    auto* masks = new CDib(640, 480, 8);
    masks->CreateSection();
    delete doc->ToolMask[0];
    doc->ToolMask[0] = masks;
    SetDefects({{3, 320, 240}, {3, 5, 470}});
    ASSERT_EQ(doc->GetDefectImages(), 1);
    const std::vector<Region> expected = RegionRequests(sim);
    ASSERT_EQ(expected.size(), 8u);

    auto* other = new CDib(200, 100, 8);
    other->CreateSection();
    delete doc->SensorBitmaps[2];
    doc->SensorBitmaps[2] = other;
    doc->CurrentSensor = 2;
    sim.ClearLog();
    ASSERT_EQ(doc->GetDefectImages(), 1);
    EXPECT_EQ(RegionRequests(sim), expected);
}

TEST_F(DefectImageFetchTest, ConnectionOpenedForTheFetchIsClosedAndAStandingOneStays) {
    SetDefects({{3, 320, 240}});
    EXPECT_EQ(doc->GetDefectImages(), 1);
    EXPECT_EQ(sim.Connections(), 1u); // the region requests used the fetch's connection
    ExpectClosed();

    ConnectFirst();
    EXPECT_EQ(doc->GetDefectImages(), 1);
    EXPECT_TRUE(QVTIsConnected());
    EXPECT_TRUE(sim.Connected());
    EXPECT_EQ(sim.Connections(), 2u);
    EXPECT_EQ(doc->FiducialLists[3].GetSize(), 2);
}

TEST_F(DefectImageFetchTest, RegionAtTheBottomBorderKeepsTheImageSize) {
    // Rows counted from the bottom: the square reaches below the first row and the region, rows
    // counted from the top, would reach past the last one.
    doc->FiducialAdjustX = 0;
    doc->FiducialAdjustY = 0;
    SetDefects({{3, 630, 2}});
    EXPECT_EQ(doc->GetDefectImages(), 1);
    const auto regions = RegionRequests(sim);
    ASSERT_EQ(regions.size(), 4u);
    // Square (619, -1) .. (640, 13): columns 620 .. 639, rows 0 .. 12; the region the last 13 rows.
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(regions[s], (Region{s, 620, 467, 20, 13}));
    for (const auto& list : doc->FiducialLists) {
        ASSERT_EQ(list.GetSize(), 1);
        EXPECT_EQ(list[0]->roiSize, (imaging::DibSize{20, 13}));
    }
}

TEST_F(DefectImageFetchTest, FailedRegionDropsOnlyThatSensorsRecord) {
    SetDefects({{3, 320, 240}});
    sim.Script(Command::GetImageROI, Reply::Normal());
    sim.Script(Command::GetImageROI, Reply::Normal());
    sim.Script(Command::GetImageROI, Reply::Error({"No region"}));
    const size_t mark = LogMark();

    EXPECT_EQ(doc->GetDefectImages(), 1);

    EXPECT_EQ(LinesSince(mark), std::vector<std::string>{"Error getting defect image from QVT."});
    EXPECT_EQ(doc->FiducialLists[0].GetSize(), 1);
    EXPECT_EQ(doc->FiducialLists[1].GetSize(), 1);
    EXPECT_EQ(doc->FiducialLists[2].GetSize(), 0);
    EXPECT_EQ(doc->FiducialLists[3].GetSize(), 1);
}

// The operator disconnects while a region is awaited: the images are left as they were before the
// fetch, the squares it had added taken off, and the previous vehicle's gone with its defects.
TEST_F(DefectImageFetchTest, ADisconnectedFetchLeavesTheImagesAsBefore) {
    ConnectFirst();
    SetDefects({{3, 100, 100}, {3, 320, 240}});
    ASSERT_EQ(doc->GetDefectImages(), 1); // the previous vehicle's
    doc->ClearDefects();
    ASSERT_TRUE(BitmapsAsOriginally());
    auto* fiducial = new CFeducialInfo(10, 10, 50, 50, 61, 61);
    doc->SensorBitmaps[0]->CopyRoiToImage8(fiducial->background.get(), 50, 50, 61, 61);
    doc->FiducialLists[0].Add(fiducial);
    doc->PaintFiducialImages();
    std::vector<std::vector<uint8_t>> before;
    for (const CDib* dib : doc->SensorBitmaps)
        before.emplace_back(dib->Bits(), dib->Bits() + dib->RowStride() * 480);

    SetDefects({{3, 200, 150}, {3, 400, 300}});
    const size_t requested = RegionRequests(sim).size();
    qvtsim::Faults slow;
    slow.replyDelay = std::chrono::milliseconds(400);
    sim.SetFaults(slow);
    // Disconnect during the sixth region: five squares are in by then.
    ui->OnPeerWait([&](const CString&, int) { return RegionRequests(sim).size() >= requested + 6; });
    const size_t mark = LogMark();
    EXPECT_EQ(doc->GetDefectImages(), 0);
    ui->OnPeerWait({});
    sim.SetFaults({});

    EXPECT_FALSE(QVTIsConnected());
    EXPECT_EQ(RegionRequests(sim).size(), requested + 6);
    EXPECT_EQ(LinesSince(mark), std::vector<std::string>{"Error getting defect image from QVT."});
    for (int s = 0; s < document::kSensorCount; ++s) {
        SCOPED_TRACE("sensor " + std::to_string(s));
        EXPECT_EQ(doc->FiducialLists[static_cast<size_t>(s)].GetSize(), s == 0 ? 1 : 0);
        const CDib* dib = doc->SensorBitmaps[static_cast<size_t>(s)];
        EXPECT_TRUE(std::equal(before[s].begin(), before[s].end(), dib->Bits()));
    }
    doc->RestoreFiducialBackgrounds();
    EXPECT_TRUE(BitmapsAsOriginally());
}

TEST_F(DefectImageFetchTest, NothingToFetchReturnsZero) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int>> defects;
        int step1Done;
    };
    const Case cases[] = {
        {"no defect in the tool area", {{1, 10, 10}, {2, 20, 20}}, 1},
        {"no defects", {}, 1},
        {"step 1 has not run on these defects", {{3, 320, 240}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeRecords();
        Restart();
        PrepareDocument();
        SetDefects(c.defects);
        doc->CurrentDefects.step1Done = c.step1Done;
        EXPECT_EQ(doc->GetDefectImages(), 0);
        for (const auto& list : doc->FiducialLists)
            EXPECT_EQ(list.GetSize(), 0);
        EXPECT_TRUE(RegionRequests(sim).empty());
        EXPECT_TRUE(BitmapsAsOriginally());
    }
}

TEST_F(DefectImageFetchTest, WithoutConnectionEveryRegionRequestTriesAgain) {
    UsePort(UnusedLoopbackPort());
    SetDefects({{3, 320, 240}});
    const size_t mark = LogMark();
    EXPECT_EQ(doc->GetDefectImages(), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>(5, "Connection to QVT failed"));
    EXPECT_EQ(LinesSince(mark), std::vector<std::string>(4, "Error getting defect image from QVT."));
    for (const auto& list : doc->FiducialLists)
        EXPECT_EQ(list.GetSize(), 0);
}

TEST_F(DefectImageFetchTest, DefectsClearedInsideThePumpDoNotStopTheFetch) {
    SetDefects({{3, 100, 100}, {3, 320, 240}});
    ui->OnPump([this] {
        ui->OnPump({});
        FreeRecords(); // as clearing the defects in a nested scan would
        doc->CurrentDefects.step1Done = 0;
    });
    EXPECT_EQ(doc->GetDefectImages(), 1);
    EXPECT_EQ(RegionRequests(sim).size(), 8u);
    for (const auto& list : doc->FiducialLists)
        EXPECT_EQ(list.GetSize(), 2);
}

} // namespace
} // namespace document_test
