// The fiducial archive: its path beside the vehicle database, appending entries and reading them
// back, and damaged, cut-short, oversized and unwritable archives.

#include "DocumentFixture.h"

#include "support/FileMode.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace document_test {
namespace {

// A fiducial whose template has a vertical edge at column `edge`; its pipeline finds edge - 1.
CFeducialInfo* EdgeRecord(int w, int h, int left, int top, int edge, int kind = 0) {
    auto* info = new CFeducialInfo(w, h, left, top, left + w + 1, top + h + 1);
    info->roiType = kind;
    info->sensor = 5;
    info->referenceResult = 12.5;
    info->setPointCurrent = 1;
    info->activeValidation = 1;
    info->displayOffset = 0;
    info->displayGain = 0.001;
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j)
            info->templateImage->At(i, j) = i >= edge ? 3000 : 200;
    info->Process();
    return info;
}

class FiducialArchiveTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CVarnoluxDoc>();
        doc->AddView(&bitmapView);
        for (int s = 0; s < document::kSensorCount; ++s)
            doc->SensorBitmaps[s]->Fill(static_cast<uint8_t>(40 + s));
        archive = (home / "archive.bin").string();
    }
    void TearDown() override {
        doc->RemoveView(&bitmapView);
        doc.reset();
        DocumentTest::TearDown();
    }
    void Clear() {
        for (auto& list : doc->FiducialLists) {
            for (CFeducialInfo* info : list)
                delete info;
            list.RemoveAll();
        }
    }
    int Count() const {
        int n = 0;
        for (const auto& list : doc->FiducialLists)
            n += list.GetSize();
        return n;
    }
    std::string Archive() const { return archive; }
    std::uintmax_t ArchiveSize() const { return fs::file_size(archive); }
    std::vector<std::string> LogTail(int n) const {
        std::vector<std::string> out;
        for (int k = n; k >= 1; --k)
            out.push_back(doc->LogRing.lines[static_cast<size_t>(doc->LogRing.writeIndex - k)].str());
        return out;
    }
    // Loads and returns the result; the message boxes shown are in ui.
    int Load(int cid, int position) { return doc->LoadFiducialArchiveEntry(cid, position, archive.c_str()); }

    std::unique_ptr<CVarnoluxDoc> doc;
    CountingView bitmapView{DocumentViewKind::Bitmap};
    std::string archive;
};

TEST(FiducialArchivePath, ExtensionOfTheDatabaseBecomesBinAndNeverTheDatabaseItself) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Varnolux\\DefectiveVehicles.mdb", "C:\\Varnolux\\DefectiveVehicles.bin"},
        {"/data/cars.MDB", "/data/cars.bin"},
        {"/data/DefectiveVehicles.sqlite", "/data/DefectiveVehicles.bin"},
        {"/data/vehicles", "/data/vehicles.bin"},
        {"/data.d/vehicles", "/data.d/vehicles.bin"},
        {"x.d/b", "x.d/b.bin"},
        {"db", "db.bin"},
        {"/data/archive.bin", "/data/archive.bin.bin"},
        {"/data/ARCHIVE.BIN", "/data/ARCHIVE.BIN.bin"},
    };
    auto profile = std::make_shared<afx::MemoryProfileSettings>();
    afx::SetProfile(profile);
    for (auto [database, expected] : cases) {
        profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", database);
        CString path;
        GetFiducialArchivePath(path);
        EXPECT_EQ(path, expected) << database;
        EXPECT_NE(path, VehicleDatabasePath());
    }
    afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
}

TEST_F(FiducialArchiveTest, DefaultArchiveLiesBesideTheDefaultDatabase) {
    CString path;
    GetFiducialArchivePath(path);
    EXPECT_EQ(VehicleDatabasePath(), (home.string() + "/DefectiveVehicles.sqlite").c_str());
    EXPECT_EQ(path, (home.string() + "/DefectiveVehicles.bin").c_str());
}

TEST_F(FiducialArchiveTest, EntriesAreAppendedAtTheFileLength) {
    EXPECT_EQ(doc->AppendFiducialArchiveEntry(7, Archive().c_str()), 0) << "created";
    EXPECT_EQ(ArchiveSize(), 28u) << "two marks, the CID and four counts of 0";
    doc->FiducialLists[2].Add(EdgeRecord(20, 10, 5, 5, 10));
    EXPECT_EQ(doc->AppendFiducialArchiveEntry(8, Archive().c_str()), 28);
    EXPECT_EQ(ArchiveSize(), 28u + 556u);
    EXPECT_EQ(doc->AppendFiducialArchiveEntry(9, Archive().c_str()), 28 + 556);

    const std::string bytes = ReadText(archive);
    auto word = [&bytes](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    EXPECT_EQ(word(4), 7);
    EXPECT_EQ(word(28 + 4), 8);
    EXPECT_EQ(word(28 + 8), 0);
    EXPECT_EQ(word(28 + 16), 1) << "sensor 2's count";
    EXPECT_EQ(word(28 + 20), 200) << "the record's version";
    EXPECT_EQ(word(0), word(28)) << "every entry opens with the same mark";
    EXPECT_EQ(word(24), word(28 + 552)) << "and closes with the same mark";
    EXPECT_NE(word(0), word(24));
}

// A new archive is readable like the vehicle database beside it: by its owner and group only. An
// existing archive keeps the mode it has.
TEST_F(FiducialArchiveTest, ANewArchiveIsReadableByOwnerAndGroupOnly) {
    {
        const test_support::UmaskScope umask(022);
        ASSERT_EQ(doc->AppendFiducialArchiveEntry(7, Archive().c_str()), 0);
    }
    EXPECT_EQ(test_support::FileMode(archive), 0640);
    ::chmod(archive.c_str(), 0600);
    EXPECT_EQ(doc->AppendFiducialArchiveEntry(8, Archive().c_str()), 28);
    EXPECT_EQ(test_support::FileMode(archive), 0600);
}

TEST_F(FiducialArchiveTest, AnEntryReadsBackAsTheSameRecordsInTheSameOrder) {
    doc->FiducialLists[0].Add(EdgeRecord(30, 30, 10, 20, 15));
    doc->FiducialLists[0].Add(EdgeRecord(30, 30, 100, 20, 20));
    doc->FiducialLists[3].Add(EdgeRecord(12, 12, 200, 150, 3, 1));
    doc->FiducialLists[3][0]->direction = 1;
    doc->FiducialLists[3][0]->offsetTriggerError = 1;
    doc->FiducialLists[3][0]->Process();
    doc->PaintFiducialImages();
    ASSERT_EQ(doc->AppendFiducialArchiveEntry(4711, Archive().c_str()), 0);
    ASSERT_EQ(doc->AppendFiducialArchiveEntry(4712, Archive().c_str()), 28 + 2 * (128 + 1800) + 128 + 288);

    CVarnoluxDoc other; // the records as another document shows them
    for (int s = 0; s < document::kSensorCount; ++s)
        other.SensorBitmaps[s]->Fill(static_cast<uint8_t>(90 + s));
    other.FiducialLists[1].Add(EdgeRecord(10, 10, 0, 0, 5));
    other.CadOverlayStale = 0;
    ASSERT_EQ(other.LoadFiducialArchiveEntry(4712, 28 + 2 * (128 + 1800) + 128 + 288, Archive().c_str()), 1);
    EXPECT_TRUE(ui->Messages().empty());
    ASSERT_EQ(other.FiducialLists[0].GetSize(), 2);
    EXPECT_EQ(other.FiducialLists[1].GetSize(), 0) << "the previous records are gone";
    EXPECT_EQ(other.FiducialLists[2].GetSize(), 0);
    ASSERT_EQ(other.FiducialLists[3].GetSize(), 1);
    EXPECT_EQ(other.CadOverlayStale, 1);
    for (int s : {0, 3})
        for (int i = 0; i < doc->FiducialLists[s].GetSize(); ++i) {
            SCOPED_TRACE("sensor " + std::to_string(s) + " record " + std::to_string(i));
            const CFeducialInfo& a = *doc->FiducialLists[s][i];
            const CFeducialInfo& b = *other.FiducialLists[s][i];
            EXPECT_EQ(a.roiTopLeft, b.roiTopLeft);
            EXPECT_EQ(a.roiBottomRight, b.roiBottomRight);
            EXPECT_EQ(a.roiSize, b.roiSize);
            EXPECT_EQ(a.roiType, b.roiType);
            EXPECT_EQ(a.direction, b.direction);
            EXPECT_EQ(a.offsetTriggerError, b.offsetTriggerError);
            EXPECT_EQ(a.referenceResult, b.referenceResult);
            EXPECT_EQ(a.sensor, b.sensor);
            EXPECT_EQ(a.templateImage->columns, b.templateImage->columns);
            EXPECT_EQ(a.workImage->columns, b.workImage->columns) << "processed again";
            // The loaded document's pixels under the record were saved before its picture went on.
            EXPECT_EQ(b.background->At(0, 0), 90 + s);
        }
    EXPECT_EQ(other.FiducialLists[0][0]->result, 14.0);
    EXPECT_EQ(other.FiducialLists[0][1]->result, 19.0);
    EXPECT_EQ(other.SensorBitmaps[0]->GetPixel(11 + 14, 21), 66) << "the picture is painted";
    other.RestoreFiducialBackgrounds();
    EXPECT_EQ(other.SensorBitmaps[0]->GetPixel(11 + 14, 21), 90);
}

TEST_F(FiducialArchiveTest, PositionMinusOneChangesNothing) {
    doc->FiducialLists[1].Add(EdgeRecord(10, 10, 0, 0, 5));
    doc->PaintFiducialImages();
    const uint8_t painted = doc->SensorBitmaps[1]->GetPixel(1, 1);
    EXPECT_EQ(Load(1, -1), 1);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(doc->SensorBitmaps[1]->GetPixel(1, 1), painted);
    EXPECT_EQ(bitmapView.invalidated, 0);
}

TEST_F(FiducialArchiveTest, AMissingArchiveEmptiesTheListsSilently) {
    doc->FiducialLists[1].Add(EdgeRecord(10, 10, 0, 0, 5));
    doc->PaintFiducialImages();
    EXPECT_EQ(Load(1, 0), 1);
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_EQ(doc->SensorBitmaps[1]->GetPixel(1, 1), 0) << "the record's saved background went back";
}

TEST_F(FiducialArchiveTest, EntriesThatFailACheckAreReported) {
    doc->FiducialLists[0].Add(EdgeRecord(10, 10, 0, 0, 5));
    doc->FiducialLists[2].Add(EdgeRecord(10, 10, 30, 40, 5));
    ASSERT_EQ(doc->AppendFiducialArchiveEntry(21, Archive().c_str()), 0);
    const std::uintmax_t size = ArchiveSize();
    struct Case {
        const char* name;
        int cid;
        int position;
        const char* message;
    };
    const Case cases[] = {
        {"another CID", 22, 0, "Error. Vehicle CID does not match in fiducilas archive file."},
        {"not an entry's start", 21, 4, "Error reading fiducials file. Confirmation number is invalid."},
        {"past the end", 21, static_cast<int>(size),
         "Error reading fiducials file. The vehicle's entry is not in the file."},
        {"far past the end", 21, 1 << 30,
         "Error reading fiducials file. The vehicle's entry is not in the file."},
        {"negative", 21, -2, "Error reading fiducials file. The vehicle's entry is not in the file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->Clear();
        doc->FiducialLists[1].Add(EdgeRecord(10, 10, 0, 0, 5));
        EXPECT_EQ(Load(c.cid, c.position), 0);
        EXPECT_EQ(Count(), 0);
        ASSERT_EQ(ui->Messages().size(), 1u);
        EXPECT_EQ(ui->Messages()[0].text, c.message);
        EXPECT_EQ(ui->Messages()[0].type, static_cast<UINT>(MB_ICONERROR));
    }
    EXPECT_EQ(bitmapView.invalidated, 0);
}

TEST_F(FiducialArchiveTest, AWrongClosingMarkKeepsTheRecordsWithTheirBackgrounds) {
    doc->FiducialLists[2].Add(EdgeRecord(10, 10, 30, 40, 5));
    ASSERT_EQ(doc->AppendFiducialArchiveEntry(3, Archive().c_str()), 0);
    std::string bytes = ReadText(archive);
    bytes[bytes.size() - 1] ^= 0x5A;
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    Clear();

    EXPECT_EQ(Load(3, 0), 0);
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text, "Error. Confirmation end value is invalid.");
    ASSERT_EQ(doc->FiducialLists[2].GetSize(), 1);
    EXPECT_NE(doc->SensorBitmaps[2]->GetPixel(35, 45), 42) << "painted";
    doc->RestoreFiducialBackgrounds();
    EXPECT_EQ(doc->SensorBitmaps[2]->GetPixel(35, 45), 42) << "taking the picture off restores the image";
}

TEST_F(FiducialArchiveTest, CutShortOrDamagedEntriesLoadNothing) {
    doc->FiducialLists[0].Add(EdgeRecord(10, 10, 0, 0, 5));
    doc->FiducialLists[3].Add(EdgeRecord(10, 10, 30, 40, 5, 1));
    ASSERT_EQ(doc->AppendFiducialArchiveEntry(5, Archive().c_str()), 0);
    const std::string whole = ReadText(archive);
    const char* cutShort = "Error reading fiducials file. The vehicle's entry is cut short or damaged.";

    for (size_t length = 1; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
        ui->Clear();
        EXPECT_EQ(Load(5, 0), 0);
        EXPECT_EQ(Count(), 0);
        ASSERT_EQ(ui->Messages().size(), 1u);
        EXPECT_EQ(ui->Messages()[0].text, cutShort);
    }

    // Counts no file could hold, and an image size larger than the entry.
    for (auto [at, value] : {std::pair<size_t, int32_t>{8, 0x7FFFFFFF},
                             {8, -1},
                             {8 + 4 + 128 + 200, 1000000},
                             {8 + 4 + 116, 16000}}) {
        SCOPED_TRACE(at);
        std::string bytes = whole;
        std::memcpy(bytes.data() + at, &value, 4);
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
        ui->Clear();
        EXPECT_EQ(Load(5, 0), 0);
        EXPECT_EQ(Count(), 0);
        ASSERT_FALSE(ui->Messages().empty());
        EXPECT_EQ(ui->Messages().back().text, cutShort);
    }
}

TEST_F(FiducialArchiveTest, RecordsNoToolCouldMakeAreRefusedWithTheFileAndReason) {
    doc->FiducialLists[1].Add(EdgeRecord(10, 10, 0, 0, 5));
    ASSERT_EQ(doc->AppendFiducialArchiveEntry(8, Archive().c_str()), 0);
    const std::string whole = ReadText(archive);
    // The record follows the start mark, the CID and the counts of sensors 0 and 1.
    const size_t record = 16;
    const struct {
        size_t at;
        int32_t value;
        const char* reason;
    } cases[] = {
        {record + 100, 100000000, "Sobel pass count 100000000"},
        {record + 100, -3, "Sobel pass count -3"},
        {record + 112, imaging::kMaxImageSide + 1, "on a side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string bytes = whole;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        if (c.at == record + 112)
            std::memset(bytes.data() + c.at + 4, 0, 4); // zero rows: the product alone fits any file
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
        ui->Clear();
        EXPECT_EQ(Load(8, 0), 0);
        EXPECT_EQ(Count(), 0);
        ASSERT_EQ(ui->Messages().size(), 1u);
        const std::string text = ui->Messages()[0].text.str();
        EXPECT_NE(text.find(archive), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(ui->Messages()[0].type, static_cast<UINT>(MB_ICONERROR));
    }
}

TEST_F(FiducialArchiveTest, AnArchiveOf2GBTakesNoFurtherEntry) {
    const int fd = ::open(archive.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 0x7FFFFFFF), 0); // sparse
    ::close(fd);
    doc->FiducialLists[1].Add(EdgeRecord(10, 10, 0, 0, 5));
    EXPECT_EQ(doc->AppendFiducialArchiveEntry(1, Archive().c_str()), 0x7FFFFFFF) << "the last position";
    const std::uintmax_t size = ArchiveSize();
    EXPECT_EQ(size, 0x7FFFFFFFu + 28u + 128u + 200u);
    EXPECT_EQ(Load(1, 0x7FFFFFFF), 1);
    EXPECT_EQ(Count(), 1);

    const int mark = doc->LogRing.writeIndex;
    EXPECT_EQ(doc->AppendFiducialArchiveEntry(2, Archive().c_str()), -1);
    EXPECT_EQ(doc->AppendFiducialArchiveEntry(3, Archive().c_str()), -1);
    EXPECT_EQ(ArchiveSize(), size) << "nothing written";
    EXPECT_EQ(doc->LogRing.writeIndex, mark + 1) << "reported once";
    EXPECT_NE(LogTail(1)[0].find("size limit"), std::string::npos);
    fs::remove(archive);
}

TEST_F(FiducialArchiveTest, AnArchiveThatCannotBeWrittenGivesMinusOne) {
    for (const fs::path& path : {home / "missing" / "archive.bin", home}) {
        SCOPED_TRACE(path.string());
        const int mark = doc->LogRing.writeIndex;
        EXPECT_EQ(doc->AppendFiducialArchiveEntry(1, path.c_str()), -1);
        EXPECT_EQ(doc->LogRing.writeIndex, mark + 1);
        EXPECT_NE(LogTail(1)[0].find("could not be written"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(home / "missing"));
}

} // namespace
} // namespace document_test
