// Storing the current vehicle and its placed defects through the registered WorkingDB component
// into a real vehicle database file, and deleting a stored vehicle again.
#include "DocumentFixture.h"

#include "document/ComponentObjects.h"
#include "document/VehicleSpool.h"
#include "document/WaitingVehicles.h"
#include "kortabase/new_database.h"
#include "qvtlink/QvtLink.h"
#include "temp_database.h"

#include "support/BuildPaths.h"
#include "support/FileMode.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace document_test {
namespace {

using kortabase_test::RawDb;

constexpr double kNone = 99999.0; // no point on the body, no edge

struct TestDefect {
    int defectClass = 3;
    float xExtent = 1.0f;
    float yExtent = 1.0f;
    int zone = 1;
    IwVector3d point;
    IwVector3d normal{0.0, 0.0, 1.0};
    IwVector3d edge;
};

// Frees what the defect fetch and the processing steps allocate.
void ReleaseDefects(CVarnoluxDoc& doc) {
    DefectBlock& block = doc.CurrentDefects;
    for (void* defect : block.defects)
        std::free(defect);
    block.defects.RemoveAll();
    block.FreeProcessingArrays();
    block.step1Done = block.step2Done = 0;
}

// The defects as the fetch and both processing steps leave them.
void SetProcessedDefects(CVarnoluxDoc& doc, const std::vector<TestDefect>& defects) {
    ReleaseDefects(doc);
    DefectBlock& block = doc.CurrentDefects;
    const size_t n = defects.size();
    block.points = static_cast<IwVector3d*>(std::malloc(n * sizeof(IwVector3d) + 1));
    block.normals = static_cast<IwVector3d*>(std::malloc(n * sizeof(IwVector3d) + 1));
    block.records = static_cast<DefectProcessRecord*>(std::malloc(n * sizeof(DefectProcessRecord) + 1));
    for (size_t i = 0; i < n; ++i) {
        const TestDefect& t = defects[i];
        auto* record = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
        *record = QvtDefectRecord{10.0f + float(i), 20.0f, t.xExtent, t.yExtent, t.xExtent * t.yExtent};
        block.defects.Add(record);
        block.points[i] = t.point;
        block.normals[i] = t.normal;
        DefectProcessRecord r;
        r.defectClass = t.defectClass;
        r.edgeFound = t.edge.x != kNone;
        r.edgePoint = t.edge;
        r.zone = t.zone;
        block.records[i] = r;
    }
    block.step1Done = block.step2Done = 1;
}

// A defect of the tool area (class 3) or the scanner band (class 2) whose values all derive from n.
TestDefect Placed(int defectClass, int n) {
    TestDefect t;
    t.defectClass = defectClass;
    t.zone = n % 50 + 1;
    t.point = IwVector3d(n, n + 0.5, -n);
    t.normal = IwVector3d(0.0, 1.0, 0.0);
    t.edge = IwVector3d(n + 0.25, 0.0, 1.0);
    return t;
}

TestDefect Outside() {
    TestDefect t;
    t.defectClass = 1;
    t.point = IwVector3d(-7.0, -7.0, -7.0);
    return t;
}

class DefectStoreTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        setenv("VARNOLUX_COM_REGISTRY", (home / "classes.ini").c_str(), 1);
        ASSERT_EQ(test_support::RunProgram(
                      {test_support::TargetFile("regsvr"), test_support::TargetFile("Kortabase")}),
                  0);
        databasePath = (home / "vehicles.mdb").string();
        kortabase::CreateDatabaseFile(databasePath);
        archivePath = home / "vehicles.bin";
        profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", databasePath.c_str());
        doc = std::make_unique<CVarnoluxDoc>();
        doc->CurrentVehicle.cid = 4711;
        doc->CurrentVehicle.colorNumber = 5;
        doc->CurrentVehicle.bodyStyle = 2;
        logStart = doc->LogRing.writeIndex;
    }
    void TearDown() override {
        ui->OnPump({});
        if (doc)
            ReleaseDefects(*doc);
        doc.reset();
        document::ReleaseComponentObjects();
        unsetenv("VARNOLUX_COM_REGISTRY");
        DocumentTest::TearDown();
    }

    // The document's log lines since the test began, without their numbers.
    std::vector<std::string> NewLogLines() const { return LogLines(*doc, logStart); }
    int FailureFlag() const {
        return profile->GetProfileInt(afx::kProfileSection, "DatabaseFailureFlag", -1);
    }
    int64_t Int(const std::string& sql) const { return RawDb(databasePath).Int(sql); }
    // Every defect row in key order: vehicle, repair type, area, zone, point, normal, edge point.
    std::vector<std::string> DefectRows() const {
        const std::string all = RawDb(databasePath)
                                    .Text("SELECT group_concat(r, ';') FROM (SELECT VehicleID || ' ' || "
                                          "RepairType || ' ' || repairArea || ' ' "
                                          "|| MaskZoneIndex || ' ' || DefectBCPositionX || ',' || "
                                          "DefectBCPositionY || ',' || DefectBCPositionZ "
                                          "|| ' ' || DefectBCNormalVectorX || ',' || DefectBCNormalVectorY "
                                          "|| ',' || DefectBCNormalVectorZ || "
                                          "' ' || RepairMaskEdgeX || ',' || RepairMaskEdgeY || ',' || "
                                          "RepairMaskEdgeZ AS r FROM Defects ORDER "
                                          "BY DefectID)");
        std::vector<std::string> rows;
        std::stringstream s(all);
        for (std::string row; std::getline(s, row, ';');)
            rows.push_back(row);
        return rows;
    }
    std::uintmax_t ArchiveSize() const {
        std::error_code ec;
        const auto size = fs::file_size(archivePath, ec);
        return ec ? 0 : size;
    }

    std::string databasePath;
    fs::path archivePath;
    std::unique_ptr<CVarnoluxDoc> doc;
    int logStart = 0;
};

const std::regex kDateLine(R"(DATE AND TIME:  \d\d/\d\d/\d\d \d\d:\d\d:\d\d)");

TEST_F(DefectStoreTest, StoresTheVehicleAndItsScannerBandAndToolAreaDefectsInListOrder) {
    TestDefect first = Placed(3, 1);
    first.xExtent = 2.5f;
    first.yExtent = 4.0f;
    TestDefect band = Placed(2, 2);
    TestDefect missed = Placed(3, 3);
    missed.point = IwVector3d(kNone, kNone, kNone);
    missed.normal = IwVector3d(0.0, 0.0, 0.0);
    missed.edge = IwVector3d(kNone, kNone, kNone);
    SetProcessedDefects(
        *doc, {first, Outside(), band, Outside(), missed, Placed(3, 4), Outside(), Placed(2, 5), Outside()});

    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);

    EXPECT_EQ(Int("SELECT count(*) FROM Vehicles"), 1);
    EXPECT_EQ(
        RawDb(databasePath)
            .Text("SELECT VehicleID || ' ' || CID || ' ' || ProcessState || ' ' || VehicleColor || ' ' || "
                  "NumRepairableDefects || ' ' || NumNonRepairableDefects || ' ' || VehicleFinishType || ' ' "
                  "|| VehicleOptions || ' ' || VehicleStyle || ' ' || BoothNumber || ' ' || IsReRun || ' ' "
                  "|| FiducialsArchivePosition FROM Vehicles"),
        "1 4711 0 5 3 2 0 0 2 0 0 0");
    EXPECT_EQ(DefectRows(), (std::vector<std::string>{
                                "1 4 10.0 2 1.0,1.5,-1.0 0.0,1.0,0.0 1.25,0.0,1.0",
                                "1 3 1.0 3 2.0,2.5,-2.0 0.0,1.0,0.0 2.25,0.0,1.0",
                                "1 4 1.0 4 99999.0,99999.0,99999.0 0.0,0.0,0.0 99999.0,99999.0,99999.0",
                                "1 4 1.0 5 4.0,4.5,-4.0 0.0,1.0,0.0 4.25,0.0,1.0",
                                "1 3 1.0 6 5.0,5.5,-5.0 0.0,1.0,0.0 5.25,0.0,1.0",
                            }));

    const auto log = NewLogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(std::regex_match(log[0], kDateLine)) << log[0];
    EXPECT_EQ(log[1], "ID: 1    CID: 4711");
    EXPECT_EQ(log[2], "5 defects were stored into the database.");
    EXPECT_EQ(doc->StoredDefectCount, 5);
    EXPECT_EQ(doc->CurrentVehicle.vehicleId, 1);
    EXPECT_EQ(ui->PumpCount(), 5) << "events are handled after every defect";
    EXPECT_EQ(FailureFlag(), 0);
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_GT(ArchiveSize(), 0u);
    EXPECT_EQ(doc->CurrentDefects.step1Done, 1);
    EXPECT_EQ(doc->CurrentDefects.step2Done, 1);
}

// "Store the Defect List to the Database" stores the test vehicle CID 1 with the current style's index
// (counted from 0) as its body style, and only where the installation enables test keys.
TEST_F(DefectStoreTest, DefectListStoresTheTestVehicleOnlyWhereTestKeysAreEnabled) {
    doc->StyleCount = 2;
    for (const int style : {0, 1}) {
        SCOPED_TRACE(style);
        doc->CurrentStyle = style;
        SetProcessedDefects(*doc, {Placed(3, 1), Outside()});
        profile->WriteProfileInt(afx::kProfileSection, "TestKeysEnabled", 0);
        const int vehiclesBefore = static_cast<int>(Int("SELECT count(*) FROM Vehicles"));
        EXPECT_EQ(doc->StoreDefectListAsTestVehicle(), 0);
        EXPECT_EQ(Int("SELECT count(*) FROM Vehicles"), vehiclesBefore);
        ASSERT_FALSE(ui->Messages().empty());
        EXPECT_NE(ui->Messages().back().text.Find("turned off on this installation"), -1);

        profile->WriteProfileInt(afx::kProfileSection, "TestKeysEnabled", 1);
        EXPECT_EQ(doc->StoreDefectListAsTestVehicle(), 1);
        EXPECT_EQ(
            RawDb(databasePath)
                .Text(
                    "SELECT CID || ' ' || VehicleColor || ' ' || VehicleStyle || ' ' || NumRepairableDefects "
                    "FROM Vehicles ORDER BY VehicleID DESC LIMIT 1"),
            "1 -1 " + std::to_string(style) + " 1");
    }
}

TEST_F(DefectStoreTest, WithoutPlacedDefectsTheVehicleIsStoredWithZeroCounts) {
    SetProcessedDefects(*doc, {Outside(), Outside()});
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);
    EXPECT_EQ(RawDb(databasePath)
                  .Text("SELECT CID || ' ' || NumRepairableDefects || ' ' || NumNonRepairableDefects "
                        "FROM Vehicles"),
              "4711 0 0");
    EXPECT_EQ(Int("SELECT count(*) FROM Defects"), 0);
    const auto log = NewLogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "0 defects were stored into the database.");
    EXPECT_EQ(ui->PumpCount(), 0);
}

TEST_F(DefectStoreTest, StoringTheSameDefectsTwiceGivesTwoVehiclesWithTwoArchiveEntries) {
    SetProcessedDefects(*doc, {Placed(3, 1), Placed(2, 2)});
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);
    const auto firstEntryEnd = ArchiveSize();
    EXPECT_GT(firstEntryEnd, 0u);
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);
    EXPECT_EQ(doc->CurrentVehicle.vehicleId, 2);
    EXPECT_EQ(
        RawDb(databasePath)
            .Text("SELECT group_concat(VehicleID || ':' || CID || ':' || FiducialsArchivePosition, ' ') FROM "
                  "(SELECT * FROM Vehicles ORDER BY VehicleID)"),
        "1:4711:0 2:4711:" + std::to_string(firstEntryEnd));
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 1"), 2);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 2"), 2);
    EXPECT_EQ(ArchiveSize(), 2 * firstEntryEnd);
}

TEST_F(DefectStoreTest, MoreDefectsThanTheComponentOnceBufferedAreAllStored) {
    std::vector<TestDefect> defects;
    for (int n = 0; n < 600; ++n)
        defects.push_back(Placed(n % 3 == 0 ? 2 : 3, n));
    SetProcessedDefects(*doc, defects);

    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);
    EXPECT_EQ(Int("SELECT NumRepairableDefects FROM Vehicles"), 400);
    EXPECT_EQ(Int("SELECT NumNonRepairableDefects FROM Vehicles"), 200);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 1"), 600);
    // Every defect, in list order.
    EXPECT_EQ(
        Int("SELECT count(*) FROM (SELECT DefectBCPositionX, row_number() OVER (ORDER BY DefectID) - 1 AS "
            "n FROM Defects) WHERE DefectBCPositionX <> n"),
        0);
    EXPECT_EQ(doc->StoredDefectCount, 600);
    EXPECT_EQ(NewLogLines().back(), "600 defects were stored into the database.");
}

TEST_F(DefectStoreTest, UnprocessedDefectsAreRefusedWithoutTouchingTheDatabase) {
    SetProcessedDefects(*doc, {Placed(3, 1)});
    for (auto [step1, step2] : {std::pair{1, 0}, {0, 1}, {0, 0}}) {
        doc->CurrentDefects.step1Done = step1;
        doc->CurrentDefects.step2Done = step2;
        EXPECT_EQ(doc->StoreDefectsInDatabase(), 0);
    }
    const auto messages = ui->Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(
        messages[0].text.str(),
        "You can not store defects until they have been processed.\nWhenever you get, make, or modify "
        "defects, you must process them.  \nSee Mask window and BMP window \nfor process buttons (steps "
        "one and two).");
    EXPECT_EQ(messages[0].type & MB_ICONMASK, MB_ICONQUESTION);
    EXPECT_EQ(WorkingDBCreated, 0) << "no component call";
    EXPECT_EQ(FailureFlag(), -1);
    EXPECT_TRUE(NewLogLines().empty());
    EXPECT_EQ(Int("SELECT count(*) FROM Vehicles"), 0);
    EXPECT_FALSE(fs::exists(archivePath));
}

// Whatever keeps the database from taking the vehicle, the vehicle waits beside the database with its
// fiducials archived, and the operator is told how many vehicles wait.
TEST_F(DefectStoreTest, AComponentThatCannotBeCreatedLeavesTheVehicleWaiting) {
    setenv("VARNOLUX_COM_REGISTRY", (home / "empty.ini").c_str(), 1);
    SetProcessedDefects(*doc, {Placed(3, 1)});
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error loading component library: libKortabase.so"});
    EXPECT_EQ(FailureFlag(), 1);
    const auto log = NewLogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "The vehicle CID 4711 is not stored: the vehicle database component is not loaded.");
    EXPECT_TRUE(log[1].find("***** Warning: 1 vehicle waits to be stored in the database") == 0) << log[1];
    EXPECT_EQ(document::WaitingVehicleCount(), 1);
    EXPECT_TRUE(fs::exists(archivePath));
    EXPECT_EQ(doc->DeleteVehicleFromDatabase(1), 0);
    EXPECT_EQ(ui->Messages().size(), 2u);
}

TEST_F(DefectStoreTest, ADatabaseThatCannotBeOpenedIsLoggedAndShown) {
    const fs::path missing = home / "absent.mdb";
    profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", missing.c_str());
    SetProcessedDefects(*doc, {Placed(3, 1)});
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 0);

    const auto log = NewLogLines();
    ASSERT_EQ(log.size(), 2u);
    const std::regex opening(
        R"(Error \(2\) opening database\.\nError description:Cannot open the database .*absent\.mdb.*\n\nError number: -\d+)");
    EXPECT_TRUE(std::regex_match(log[0], opening)) << log[0];
    EXPECT_EQ(log[1], "***** Warning: 1 vehicle waits to be stored in the database; it is kept in " +
                          (home / "absent.spool").string() + " *****");
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(document::HtmlEscape(ui->Messages()[0].text.GetString()).str(), log[0]);
    EXPECT_EQ(ui->Messages()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(FailureFlag(), 1);
    EXPECT_TRUE(fs::exists(home / "absent.bin")) << "the vehicle's fiducials are archived";
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "absent.spool"), fs::directory_iterator()), 1);
}

// Without a vehicle row its defects have no key: nothing is stored under 0; the vehicle waits and
// goes in first, whole, with the next store.
TEST_F(DefectStoreTest, AFailedVehicleWaitsAndIsStoredBeforeTheNext) {
    RawDb(databasePath)
        .Exec(
            "CREATE TRIGGER NoVehicles BEFORE INSERT ON Vehicles BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    SetProcessedDefects(*doc, {Placed(3, 1), Placed(2, 2)});
    doc->CurrentVehicle.vehicleId = 17;

    EXPECT_EQ(doc->StoreDefectsInDatabase(), 0);
    const auto log = NewLogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        log[0], std::regex(R"(Could not create a new vehicle\.\n\n.*refused.*\n\nError number: -\d+)")))
        << log[0];
    EXPECT_TRUE(ui->Messages().empty()) << "logged only";
    EXPECT_EQ(doc->CurrentVehicle.vehicleId, 0);
    EXPECT_EQ(doc->StoredDefectCount, 0);
    EXPECT_EQ(ui->PumpCount(), 0) << "no defect was buffered";
    EXPECT_EQ(FailureFlag(), 1);
    EXPECT_EQ(Int("SELECT count(*) FROM Vehicles"), 0);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects"), 0);
    EXPECT_EQ(document::WaitingVehicleCount(), 1);

    RawDb(databasePath).Exec("DROP TRIGGER NoVehicles;");
    doc->CurrentVehicle.cid = 4712;
    SetProcessedDefects(*doc, {Placed(3, 7)});
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);
    EXPECT_EQ(RawDb(databasePath).Text("SELECT group_concat(VehicleID || ':' || CID, ' ') FROM Vehicles"),
              "1:4711 2:4712");
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 1"), 2);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 2"), 1);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 0"), 0);
    EXPECT_EQ(FailureFlag(), 0);
    EXPECT_EQ(document::WaitingVehicleCount(), 0);
    const auto after = NewLogLines();
    EXPECT_NE(std::find(after.begin(), after.end(), "Waiting vehicle CID 4711 stored: ID 1, 2 defects."),
              after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "All waiting vehicles are stored in the database."),
              after.end());
}

// A vehicle whose defects did not commit waits; the next store completes its row with them (no
// second row) before it stores its own vehicle.
TEST_F(DefectStoreTest, AFailedCommitLeavesTheVehicleWaitingAndTheNextStoreCompletesIt) {
    RawDb(databasePath)
        .Exec("CREATE TRIGGER NoDefects BEFORE INSERT ON Defects BEGIN SELECT RAISE(ABORT, 'disk says no'); "
              "END;");
    SetProcessedDefects(*doc, {Placed(3, 1), Placed(2, 2)});
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 0);
    auto log = NewLogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        log[0], std::regex(R"(Could not commit defects\.\n.*disk says no.*\n\nError number: -\d+)")))
        << log[0];
    EXPECT_EQ(FailureFlag(), 1);
    EXPECT_EQ(Int("SELECT count(*) FROM Vehicles"), 1);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects"), 0);

    RawDb(databasePath).Exec("DROP TRIGGER NoDefects;");
    doc->CurrentVehicle.cid = 4712;
    SetProcessedDefects(*doc, {Placed(3, 3)});
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);
    EXPECT_EQ(RawDb(databasePath).Text("SELECT group_concat(VehicleID || ':' || CID, ' ') FROM Vehicles"),
              "1:4711 2:4712");
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 1"), 2);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 2"), 1);
    EXPECT_EQ(document::WaitingVehicleCount(), 0);
}

// Events handled between two defects: a second store of the same document, a scan that replaces
// its defects and vehicle, and another document that stores and is closed, releasing the shared
// component object.
TEST_F(DefectStoreTest, EventsDuringTheStoreNeitherCorruptItNorStoreItTwice) {
    SetProcessedDefects(*doc, {Placed(3, 1), Placed(3, 2), Placed(2, 3)});
    auto other = std::make_unique<CVarnoluxDoc>();
    other->CurrentVehicle.cid = 900;
    other->CurrentVehicle.bodyStyle = 1;
    SetProcessedDefects(*other, {Placed(2, 9)});

    int pumps = 0;
    ui->OnPump([&] {
        if (++pumps != 1)
            return;
        EXPECT_TRUE(doc->StoringDefects());
        EXPECT_EQ(doc->StoreDefectsInDatabase(), 0);
        SetProcessedDefects(*doc, {Placed(2, 20), Placed(2, 21), Placed(2, 22), Placed(2, 23)});
        doc->CurrentVehicle.cid = 555;
        // Queued behind the running store, which stores it in its turn.
        EXPECT_EQ(other->StoreDefectsInDatabase(), 0);
        ReleaseDefects(*other);
        other.reset();
        EXPECT_EQ(WorkingDBCreated, 0);
    });
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);

    EXPECT_EQ(
        RawDb(databasePath)
            .Text("SELECT group_concat(VehicleID || ':' || CID || ':' || NumRepairableDefects || ':' || "
                  "NumNonRepairableDefects, ' ') FROM (SELECT * FROM Vehicles ORDER BY VehicleID)"),
        "1:4711:2:1 2:900:0:1");
    EXPECT_EQ(
        RawDb(databasePath)
            .Text("SELECT group_concat(VehicleID || ':' || RepairType || ':' || DefectBCPositionX, ' ') FROM "
                  "(SELECT * FROM Defects ORDER BY VehicleID, DefectID)"),
        "1:4:1.0 1:4:2.0 1:3:3.0 2:3:9.0");
    const auto log = NewLogLines();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "The defects were not stored: a store of this document is still running.");
    EXPECT_EQ(log[1], "Waiting vehicle CID 900 stored: ID 2, 1 defect.");
    EXPECT_EQ(log[3], "ID: 1    CID: 4711");
    EXPECT_EQ(log[4], "3 defects were stored into the database.");
    EXPECT_EQ(doc->StoredDefectCount, 3);
    EXPECT_EQ(doc->CurrentVehicle.vehicleId, 1);
    EXPECT_EQ(FailureFlag(), 0);
    EXPECT_FALSE(doc->StoringDefects());

    ui->OnPump({});
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);
    EXPECT_EQ(RawDb(databasePath)
                  .Text("SELECT CID || ':' || NumNonRepairableDefects FROM Vehicles WHERE VehicleID = 3"),
              "555:4");
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 3 AND RepairType = 3"), 4);
}

TEST_F(DefectStoreTest, DeleteRemovesTheVehicleWithItsDefectsAndKeepsTheArchive) {
    SetProcessedDefects(*doc, {Placed(3, 1), Placed(2, 2)});
    ASSERT_EQ(doc->StoreDefectsInDatabase(), 1);
    ASSERT_EQ(doc->StoreDefectsInDatabase(), 1);
    const auto archived = ArchiveSize();

    EXPECT_EQ(doc->DeleteVehicleFromDatabase(1), 0);
    EXPECT_EQ(Int("SELECT count(*) FROM Vehicles"), 1);
    EXPECT_EQ(Int("SELECT VehicleID FROM Vehicles"), 2);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 1"), 0);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects WHERE VehicleID = 2"), 2);
    EXPECT_EQ(ArchiveSize(), archived);
    EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(DefectStoreTest, DeleteOnAnObjectThatNeverOpenedADatabaseDeletesNothing) {
    SetProcessedDefects(*doc, {Placed(3, 1)});
    ASSERT_EQ(doc->StoreDefectsInDatabase(), 1);
    document::ReleaseComponentObjects();
    logStart = doc->LogRing.writeIndex;

    EXPECT_EQ(doc->DeleteVehicleFromDatabase(1), 0);
    const auto log = NewLogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        log[0],
        std::regex(
            R"(Error \(1\) opening database\.\nError description:No database file name was given\.\n\nError number: -\d+)")))
        << log[0];
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{log[0]});
    EXPECT_EQ(Int("SELECT count(*) FROM Vehicles"), 1);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects"), 1);
}

TEST_F(DefectStoreTest, AFailedDeleteIsLoggedAndKeepsTheVehicleWhole) {
    SetProcessedDefects(*doc, {Placed(3, 1), Placed(3, 2)});
    ASSERT_EQ(doc->StoreDefectsInDatabase(), 1);
    RawDb(databasePath)
        .Exec(
            "CREATE TRIGGER KeepVehicles BEFORE DELETE ON Vehicles BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    logStart = doc->LogRing.writeIndex;

    EXPECT_EQ(doc->DeleteVehicleFromDatabase(1), 0);
    const auto log = NewLogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        log[0], std::regex(R"(Could not delete vehicle 1\.\n.*kept.*\n\nError number: -\d+)")))
        << log[0];
    EXPECT_EQ(Int("SELECT count(*) FROM Vehicles"), 1);
    EXPECT_EQ(Int("SELECT count(*) FROM Defects"), 2);
}

// Neither spool can be written (a file stands where each folder should be) while the database works:
// that is said once, with the reason, not for every vehicle, and no vehicle is said to wait in memory
// until one really does.
TEST_F(DefectStoreTest, SpoolsThatCannotBeWrittenAreSaidOnceAndAVehicleWaitsOnlyWhenItDoes) {
    const std::string first = (home / "vehicles.spool").string();
    const std::string second = document::SecondSpoolFolderOf(databasePath);
    std::ofstream(first) << "in the way";
    std::ofstream(home / "state") << "in the way";
    SetProcessedDefects(*doc, {Placed(3, 1)});
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(doc->StoreDefectsInDatabase(), 1);
    auto count = [](const std::vector<std::string>& lines, const std::string& part) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    auto log = NewLogLines();
    EXPECT_EQ(log.front(), "***** Error: Vehicles cannot be kept in " + first + " (cannot make the folder " +
                               first + ": Not a directory) nor in " + second + " (cannot make the folder " +
                               second +
                               ": Not a directory): a vehicle that the database does not take at once waits "
                               "only in memory and is lost if the program ends. *****");
    EXPECT_EQ(count(log, "cannot be kept"), 1) << ::testing::PrintToString(log);
    EXPECT_EQ(count(log, "1 defects were stored into the database."), 3);
    EXPECT_EQ(count(log, "Vehicle CID"), 0);

    // The database refuses the next vehicle: now it waits only in memory, and says so.
    RawDb(databasePath)
        .Exec(
            "CREATE TRIGGER NoVehicles BEFORE INSERT ON Vehicles BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    logStart = doc->LogRing.writeIndex;
    EXPECT_EQ(doc->StoreDefectsInDatabase(), 0);
    log = NewLogLines();
    EXPECT_EQ(
        count(log,
              "***** Error: Vehicle CID 4711 waits only in memory and is lost if the program ends. *****"),
        1)
        << ::testing::PrintToString(log);
    EXPECT_EQ(count(log, "cannot be kept"), 0);
    EXPECT_EQ(document::VehiclesInMemoryOnly(), std::vector<int32_t>{4711});
}

// Two programs store into one database in turn, so that the ids this program stored are a hundred
// separate ranges, more than its list keeps; then a file holding all of them but one takes the
// database's place. Only the one missing is named missing; the ids dropped from the list are said
// to be unchecked, not missing.
TEST_F(DefectStoreTest, AReplacedFileNamesOnlyTheVehiclesKnownMissing) {
    SetProcessedDefects(*doc, {Placed(3, 1)});
    for (int n = 0; n < 100; ++n) {
        ASSERT_EQ(doc->StoreDefectsInDatabase(), 1);
        ASSERT_EQ(doc->CurrentVehicle.vehicleId, 2 * n + 1);
        RawDb(databasePath).Exec("INSERT INTO Vehicles (CID) VALUES (9);"); // the other program's
    }
    const std::string fresh = (home / "fresh.mdb").string();
    fs::copy_file(databasePath, fresh);
    RawDb(fresh).Exec("DELETE FROM Vehicles WHERE VehicleID = 151;");
    fs::rename(fresh, databasePath);
    logStart = doc->LogRing.writeIndex;

    EXPECT_EQ(doc->StoreDefectsInDatabase(), 1);
    const auto log = NewLogLines();
    const std::string said =
        "***** 1 of the 100 vehicles this program had stored in that file since it started are not in the "
        "database now at its path: ID 151; the 36 stored before ID 73 could not be checked *****";
    EXPECT_NE(std::find(log.begin(), log.end(), said), log.end()) << ::testing::PrintToString(log);
}

// The spool beside the database is as private as the database: its folder and files get the
// database's modes less the umask, not what the umask leaves of everyone's.
TEST(VehicleSpoolModes, FolderAndFilesAreForOwnerAndGroupOnly) {
    const struct {
        mode_t umask;
        int folder, file;
    } cases[] = {{022, 0750, 0640}, {002, 0750, 0640}, {077, 0700, 0600}};
    const test_support::TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        const std::string folder = (tmp.Path() / ("vehicles-" + std::to_string(c.umask) + ".spool")).string();
        const test_support::UmaskScope umask(c.umask);
        document::SpooledVehicle vehicle;
        vehicle.sequence = 1;
        vehicle.cid = 4711;
        std::string error;
        ASSERT_TRUE(document::VehicleSpool(folder).Write(vehicle, error)) << error;
        EXPECT_EQ(test_support::FileMode(folder), c.folder);
        EXPECT_EQ(test_support::FileMode(vehicle.file), c.file);
    }
}

} // namespace
} // namespace document_test
